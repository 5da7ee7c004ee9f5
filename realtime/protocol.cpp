#include "realtime/protocol.h"

#include <limits>
#include <string_view>

#include "app/core/bounded_json.h"

namespace talvoro::realtime::protocol {
namespace {

json recoverFields(StreamPosition const& position) {
  return json{{"recover", true}, {"epoch", position.epoch}, {"offset", position.offset}};
}

json const* member(json const& object, char const* key) {
  if (!object.is_object()) return nullptr;
  auto const it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

[[noreturn]] void wrongType(char const* key, char const* expected) {
  throw FrameError(std::string(key) + ": expected " + expected);
}

template <typename T>
T readUnsigned(json const& object, char const* key, T fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (value->is_number_unsigned()) {
    auto const n = value->get<std::uint64_t>();
    if (n > std::numeric_limits<T>::max()) wrongType(key, "a smaller number");
    return static_cast<T>(n);
  }
  if (value->is_number_integer() && value->get<std::int64_t>() >= 0) {
    auto const n = static_cast<std::uint64_t>(value->get<std::int64_t>());
    if (n > std::numeric_limits<T>::max()) wrongType(key, "a smaller number");
    return static_cast<T>(n);
  }
  wrongType(key, "an unsigned number");
}

}  // namespace

json connect(std::uint32_t id, std::string const& token, std::string const& name,
             std::string const& version, std::map<std::string, StreamPosition> const& subs) {
  json request{{"token", token}, {"name", name}, {"version", version}};
  if (!subs.empty()) {
    json channels = json::object();
    for (auto const& [channel, position] : subs) channels[channel] = recoverFields(position);
    request["subs"] = std::move(channels);
  }
  return json{{"id", id}, {"connect", std::move(request)}};
}

json subscribe(std::uint32_t id, std::string const& channel,
               std::optional<StreamPosition> const& position) {
  json request{{"channel", channel}};
  if (position) request.update(recoverFields(*position));
  return json{{"id", id}, {"subscribe", std::move(request)}};
}

json unsubscribe(std::uint32_t id, std::string const& channel) {
  return json{{"id", id}, {"unsubscribe", {{"channel", channel}}}};
}

json refresh(std::uint32_t id, std::string const& token) {
  return json{{"id", id}, {"refresh", {{"token", token}}}};
}

json pong() { return json::object(); }

std::string encode(json const& frame) {
  // Invalid UTF-8 in a string is replaced rather than thrown from the sender.
  return frame.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::vector<json> decode(std::string const& text) {
  std::vector<json> frames;
  std::string_view const all(text);
  std::size_t start = 0;
  for (;;) {
    auto const end = all.find('\n', start);
    auto const piece = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (piece.find_first_not_of(" \t\r") != std::string::npos) {
      // Nesting is bounded: publication data is copied and read recursively.
      auto frame = parseBoundedJson(piece);
      if (!frame.is_discarded() && frame.is_object()) frames.push_back(std::move(frame));
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return frames;
}

FrameKind classify(json const& frame) {
  if (frame.is_null() || (frame.is_object() && frame.empty()) || (frame.is_array() && frame.empty()))
    return FrameKind::ping;
  return readU32(frame, "id") != 0 ? FrameKind::reply : FrameKind::push;
}

bool shouldReconnect(int closeCode) {
  return !((closeCode >= 3500 && closeCode <= 3999) || (closeCode >= 4500 && closeCode <= 4999));
}

bool isTokenExpired(int errorCode) { return errorCode == 109; }

std::string originFor(std::string const& url) {
  auto const sep = url.find("://");
  if (url.size() < 3 || sep == std::string::npos) return {};
  bool const secure = url.compare(0, sep, "wss") == 0;
  auto const rest = url.substr(sep + 3);
  auto authority = rest.substr(0, rest.find('/'));
  std::string const suffix = secure ? ":443" : ":80";
  if (authority.size() > suffix.size() &&
      authority.compare(authority.size() - suffix.size(), suffix.size(), suffix) == 0)
    authority.resize(authority.size() - suffix.size());
  return (secure ? "https://" : "http://") + authority;
}

std::uint32_t readU32(json const& object, char const* key, std::uint32_t fallback) {
  return readUnsigned<std::uint32_t>(object, key, fallback);
}

std::uint64_t readU64(json const& object, char const* key, std::uint64_t fallback) {
  return readUnsigned<std::uint64_t>(object, key, fallback);
}

std::int32_t readI32(json const& object, char const* key, std::int32_t fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (value->is_number_unsigned()) {
    auto const n = value->get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
      wrongType(key, "a 32-bit number");
    return static_cast<std::int32_t>(n);
  }
  if (value->is_number_integer()) {
    auto const n = value->get<std::int64_t>();
    if (n < std::numeric_limits<std::int32_t>::min()) wrongType(key, "a 32-bit number");
    return static_cast<std::int32_t>(n);
  }
  wrongType(key, "an integer");
}

bool readBool(json const& object, char const* key, bool fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_boolean()) wrongType(key, "true or false");
  return value->get<bool>();
}

std::string readString(json const& object, char const* key, std::string fallback) {
  auto const* value = member(object, key);
  if (value == nullptr) return fallback;
  if (!value->is_string()) wrongType(key, "a string");
  return value->get<std::string>();
}

json readObject(json const& object, char const* key) {
  auto const* value = member(object, key);
  if (value == nullptr || value->is_null()) return json::object();
  if (!value->is_object()) wrongType(key, "an object");
  return *value;
}

}  // namespace talvoro::realtime::protocol
