// Which handler answers a request. A route is a method and a pattern of
// segments, each a literal ("bubbles") or a parameter ("{id}", any one
// non-empty segment). Of the routes that fit a request, the one with a
// literal where the others have a parameter, at the first segment where they
// differ, answers: "/bubbles/mine" beats "/bubbles/{id}" whichever was added
// first. A route fits only its own method; a path with an empty segment
// ("/a//b", "/a/") fits no pattern but "/".
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tools/localservice/wire.h"

namespace talvoro::localservice {

// The parameters a request's path gave, by name.
class PathParams {
 public:
  // The segment the parameter stood for; throws std::out_of_range for a
  // name the pattern does not have.
  std::string const& operator[](std::string_view name) const;
  void add(std::string name, std::string value) { values.emplace_back(std::move(name), std::move(value)); }

 private:
  std::vector<std::pair<std::string, std::string>> values;
};

class Router {
 public:
  // Answers, or passes (no answer) to whatever the router's owner asks next.
  using Handler = std::function<std::optional<Reply>(RecordedRequest const& request, PathParams const& params)>;

  // Throws std::invalid_argument for a pattern that is not "/" followed by
  // segments, and std::logic_error for a method and pattern added already
  // (parameter names aside). Any thread.
  void add(std::string method, std::string_view pattern, Handler handler);
  // The answer of the route that fits best; none when no route fits the
  // request's method and path, or when that route's handler passes. Any thread.
  std::optional<Reply> answer(RecordedRequest const& request) const;

 private:
  struct Segment {
    std::string text;
    bool parameter = false;
  };
  struct Route {
    std::string method;
    std::vector<Segment> segments;
    Handler handler;
  };

  // The path's segments; none for a path with an empty one.
  static std::optional<std::vector<std::string>> split(std::string_view path);
  static std::optional<PathParams> fit(Route const& route, std::vector<std::string> const& parts);
  // Whether `a` has a literal where `b` has a parameter, at the first segment they differ.
  static bool moreLiteral(Route const& a, Route const& b);

  mutable std::mutex mutex;
  std::vector<Route> routes;
};

}  // namespace talvoro::localservice
