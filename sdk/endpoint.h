// An endpoint of the service's HTTP API as a constant: its answer record,
// its method and path pattern, the kinds of its path values and the record
// its body is, written once in sdk/endpoint_table.h:
//
//   inline constexpr Endpoint<models::PlaylistResponse, "PATCH /playlists/{public_id}", Path<PlaylistId>,
//                             models::UpdatePlaylist> updatePlaylist;
//
// Calling it with the path values, in the order of the placeholders, and
// then its body gives the request; the API client reads the answer as the
// endpoint's record:
//
//   api.call(endpoints::profile(UserId{profileId}), loading.renew(),
//            [this](Result<models::ProfileDetailSuccessResponse> answer) { ... });
//
// A path value of another kind (sdk/ids.h), a body of another record, a body
// for an endpoint that takes none, a wrong number of path kinds, an unknown
// method or an unclosed placeholder does not compile. Each value is
// percent-encoded whole, so a "/" or "?" in it stays inside its segment.
#pragma once

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include <nlohmann/json.hpp>

#include "sdk/ids.h"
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

// The kinds of an endpoint's path values, in the order of its placeholders.
template <typename... Ids>
struct Path {};

// The body of an endpoint that sends none.
struct NoBody {};

// Bytes sent as they are, with their content type (uploads).
struct RawBody {
  std::string contentType;
  std::string bytes;
};

// A filled request whose answer is read as Answer. `endpoint` is the route
// ("GET /profiles/{id}"), which names the call in errors and logs. Its body
// was given to the endpoint that made it.
template <typename Answer>
struct Call : Request {
  using AnswerType = Answer;
  std::string_view endpoint;

  // A query pair, sent in the order added.
  Call withQuery(std::string key, std::string value) && {
    query.emplace_back(std::move(key), std::move(value));
    return std::move(*this);
  }
};

template <typename Answer, Route R, typename Kinds = Path<>, typename Body = NoBody>
struct Endpoint;

template <typename Answer, Route R, typename... Ids, typename Body>
struct Endpoint<Answer, R, Path<Ids...>, Body> {
  using AnswerType = Answer;
  using BodyType = Body;
  static constexpr std::string_view route = R.view();
  static constexpr std::string_view method = detail::methodOf(route);
  static constexpr std::string_view path = detail::pathOf(route);
  static_assert(detail::knownMethod(method), "a route begins with GET, POST, PUT, PATCH or DELETE and one space");
  static_assert(detail::placeholderCount(path) >= 0,
                "a path begins with \"/\", holds no query, and each placeholder is a closed, non-empty {name}");
  static constexpr std::size_t parameters = static_cast<std::size_t>(detail::placeholderCount(path));
  static_assert(sizeof...(Ids) == parameters, "an endpoint names one id kind (sdk/ids.h) per placeholder");
  static_assert((isId<Ids> && ...), "a path value is an id of sdk/ids.h");
  using Values = std::tuple<Ids...>;

  Call<Answer> operator()(Ids const&... ids) const
    requires std::same_as<Body, NoBody>
  {
    return fill(ids...);
  }
  // The body is exactly the endpoint's record: nothing that converts to it
  // (a JSON value converts to any record) and no other record.
  template <std::same_as<Body> Given>
    requires(!std::same_as<Body, NoBody> && !std::same_as<Body, RawBody>)
  Call<Answer> operator()(Ids const&... ids, Given const& body) const {
    auto call = fill(ids...);
    call.body = nlohmann::json(body);
    return call;
  }
  Call<Answer> operator()(Ids const&... ids, RawBody body) const
    requires std::same_as<Body, RawBody>
  {
    auto call = fill(ids...);
    call.contentType = std::move(body.contentType);
    call.rawBody = std::move(body.bytes);
    return call;
  }

 private:
  static Call<Answer> fill(Ids const&... ids) {
    std::array<std::string, parameters> const texts{std::string(pathText(ids))...};
    Call<Answer> call;
    call.method = std::string(method);
    call.path = detail::fillPath(path, texts.data(), parameters);
    call.endpoint = route;
    return call;
  }
};

}  // namespace talvoro::sdk
