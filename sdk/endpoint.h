// An endpoint of the service's HTTP API as a constant: its method, its path
// pattern and the record its answer is read as, written once in
// sdk/endpoint_table.h:
//
//   inline constexpr Endpoint<models::ProfileDetailSuccessResponse, "GET /profiles/{id}"> profile;
//
// Calling it with the path values, in the order of the placeholders, gives
// the request; the API client reads the answer as the endpoint's record:
//
//   api.call(endpoints::profile({profileId}), loading.renew(),
//            [this](Result<models::ProfileDetailSuccessResponse> answer) { ... });
//
// A wrong number of path values, an unknown method or an unclosed
// placeholder does not compile. Each value is percent-encoded whole, so a
// "/" or "?" in it stays inside its segment.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "sdk/request.h"

namespace talvoro::sdk {

// The route as a template argument: the method, one space, the path pattern.
template <std::size_t N>
struct Route {
  char text[N]{};
  consteval Route(char const (&route)[N]) { std::copy_n(route, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace detail {

// The first index of any of `chars` in `text`, or npos. An index loop and not
// std::string_view's search: in the sanitizer build GCC cannot evaluate that
// search over a template argument's characters at compile time.
constexpr std::size_t firstOf(std::string_view text, std::string_view chars) {
  for (std::size_t i = 0; i < text.size(); ++i)
    for (char const c : chars)
      if (text[i] == c) return i;
  return std::string_view::npos;
}

constexpr bool knownMethod(std::string_view method) {
  return method == "GET" || method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
}

// The number of placeholders, or -1 when one is empty, unclosed, nested or
// holds a "/", or the path does not begin with "/" or holds a query.
constexpr int placeholderCount(std::string_view path) {
  if (path.empty() || path.front() != '/' || firstOf(path, "?# ") != std::string_view::npos) return -1;
  int count = 0;
  bool open = false;
  std::size_t start = 0;
  for (std::size_t i = 0; i < path.size(); ++i) {
    char const c = path[i];
    if (c == '{') {
      if (open) return -1;
      open = true;
      start = i;
    } else if (c == '}') {
      if (!open || i == start + 1) return -1;
      open = false;
      ++count;
    } else if (c == '/' && open) {
      return -1;
    }
  }
  return open ? -1 : count;
}

constexpr std::string_view methodOf(std::string_view route) { return route.substr(0, firstOf(route, " ")); }
constexpr std::string_view pathOf(std::string_view route) {
  auto const space = firstOf(route, " ");
  return space == std::string_view::npos ? std::string_view() : route.substr(space + 1);
}

// The path with each placeholder, in order, replaced by its percent-encoded value.
std::string fillPath(std::string_view path, std::string const* values, std::size_t count);

}  // namespace detail

// One path value: text, or a whole number written in decimal.
struct PathValue {
  std::string text;
  PathValue(std::string value) : text(std::move(value)) {}
  PathValue(char const* value) : text(value) {}
  PathValue(std::string_view value) : text(value) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  PathValue(I value) : text(std::to_string(value)) {}
};

// A filled request whose answer is read as Answer. `endpoint` is the route
// ("GET /profiles/{id}"), which names the call in errors and logs.
template <typename Answer>
struct Call : Request {
  using AnswerType = Answer;
  std::string_view endpoint;

  // A query pair, sent in the order added.
  Call withQuery(std::string key, std::string value) && {
    query.emplace_back(std::move(key), std::move(value));
    return std::move(*this);
  }
  // A JSON body: any record with a JSON writer.
  template <typename Body>
  Call withBody(Body const& value) && {
    body = nlohmann::json(value);
    return std::move(*this);
  }
  // Bytes sent as they are (uploads).
  Call withRawBody(std::string type, std::string bytes) && {
    contentType = std::move(type);
    rawBody = std::move(bytes);
    return std::move(*this);
  }
};

template <typename Answer, Route R>
struct Endpoint {
  using AnswerType = Answer;
  static constexpr std::string_view route = R.view();
  static constexpr std::string_view method = detail::methodOf(route);
  static constexpr std::string_view path = detail::pathOf(route);
  static_assert(detail::knownMethod(method), "a route begins with GET, POST, PUT, PATCH or DELETE and one space");
  static_assert(detail::placeholderCount(path) >= 0,
                "a path begins with \"/\", holds no query, and each placeholder is a closed, non-empty {name}");
  static constexpr std::size_t parameters = static_cast<std::size_t>(detail::placeholderCount(path));
  using Values = std::array<PathValue, parameters>;

  Call<Answer> operator()(Values const& values = {}) const {
    std::array<std::string, parameters> texts;
    for (std::size_t i = 0; i < parameters; ++i) texts[i] = values[i].text;
    Call<Answer> call;
    call.method = std::string(method);
    call.path = detail::fillPath(path, texts.data(), parameters);
    call.endpoint = route;
    return call;
  }
};

}  // namespace talvoro::sdk
