/*
 * Turns the raw text of a request into typed values and builds the common error replies. The
 * parsers answer none for bad input instead of throwing, so a route can pick its own reply.
 * signedIn wraps a handler so that it runs only for a caller the World recognises.
 */
#include "tools/localservice/answers.h"

#include <algorithm>
#include <charconv>

#include "tools/localservice/world.h"

namespace talvoro::localservice {

Reply signInFirst(std::string message) { return Reply::error(401, "UNAUTHORIZED", std::move(message)); }

Reply invalid(std::string message) { return Reply::error(400, "VALIDATION_ERROR", std::move(message)); }

bool blank(std::string_view text) {
  // The range from tab to carriage return takes in line feed, vertical tab and form feed. Empty
  // text counts as blank.
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); });
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  auto const* end = text.data() + text.size();
  auto const [at, error] = std::from_chars(text.data(), end, value);
  // from_chars stops at the first character that doesn't fit, so "12a" is caught by `at != end`. A
  // leading space, a "+" or a number too large for 64 bits is refused too.
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::optional<std::int64_t> numberParam(RecordedRequest const& request, std::string const& key) {
  auto const text = request.param(key);
  return text ? wholeNumber(*text) : std::nullopt;
}

std::optional<std::int64_t> numberParam(RecordedRequest const& request, std::string const& key, std::int64_t fallback) {
  auto const text = request.param(key);
  // A malformed value gives none rather than the fallback, so the route can tell it from an absent
  // one.
  return text ? wholeNumber(*text) : fallback;
}

std::optional<nlohmann::json> jsonBody(RecordedRequest const& request) {
  // With exceptions off, bad JSON parses to a discarded value, which is no object.
  auto body = nlohmann::json::parse(request.body, nullptr, false);
  if (!body.is_object()) return std::nullopt;
  return body;
}

std::optional<std::string> textField(nlohmann::json const& object, char const* key) {
  auto const found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

Router::Handler signedIn(World& world, CallerHandler handler, std::string message) {
  // The world is held by reference and has to outlive the route.
  return [&world, handler = std::move(handler), message = std::move(message)](
             RecordedRequest const& request, PathParams const& params) -> std::optional<Reply> {
    auto const caller = world.caller(request);
    if (!caller) return signInFirst(message);
    return handler(*caller, request, params);
  };
}

}  // namespace talvoro::localservice
