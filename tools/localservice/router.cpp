/*
 * Matches requests to handlers by comparing lists of segments. Patterns and request paths are cut
 * up by the same function, so the two line up one to one. Adding refuses a duplicate before it
 * appends. Answering scans the routes of the request's method, keeps the best fit with its
 * parameters, and runs the handler once the mutex is free.
 */
#include "tools/localservice/router.h"

#include <stdexcept>

namespace talvoro::localservice {

std::string const& PathParams::operator[](std::string_view name) const {
  for (auto const& [key, value] : values)
    if (key == name) return value;
  throw std::out_of_range("no path parameter " + std::string(name));
}

std::optional<std::vector<std::string>> Router::split(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string> parts;
  if (path.size() == 1) return parts;
  std::size_t start = 1;
  for (;;) {
    auto const end = path.find('/', start);
    auto const part = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Catches "/a//b" and also "/a/": there start ends up at 3, the path's length, where substr is
    // still valid and gives an empty part.
    if (part.empty()) return std::nullopt;
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

void Router::add(std::string method, std::string_view pattern, Handler handler) {
  auto const parts = split(pattern);
  if (!parts) throw std::invalid_argument("not a route pattern: " + std::string(pattern));
  Route route{std::move(method), {}, std::move(handler)};
  for (auto const& part : *parts) {
    // "{id}" becomes a parameter named "id"; "{}" is too short and stays a literal.
    bool const parameter = part.size() > 2 && part.front() == '{' && part.back() == '}';
    route.segments.push_back({parameter ? part.substr(1, part.size() - 2) : part, parameter});
  }
  std::lock_guard lock(mutex);
  for (auto const& other : routes) {
    if (other.method != route.method || other.segments.size() != route.segments.size()) continue;
    bool same = true;
    for (std::size_t i = 0; same && i < route.segments.size(); ++i) {
      auto const& a = route.segments[i];
      auto const& b = other.segments[i];
      // Names of parameters don't count: "/a/{id}" and "/a/{key}" are the same route, since they
      // fit the same paths.
      same = a.parameter == b.parameter && (a.parameter || a.text == b.text);
    }
    if (same) throw std::logic_error("route added twice: " + route.method + " " + std::string(pattern));
  }
  routes.push_back(std::move(route));
}

std::optional<PathParams> Router::fit(Route const& route, std::vector<std::string> const& parts) {
  if (route.segments.size() != parts.size()) return std::nullopt;
  PathParams params;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    auto const& segment = route.segments[i];
    if (segment.parameter) {
      params.add(segment.text, parts[i]);
    } else if (segment.text != parts[i]) {
      return std::nullopt;
    }
  }
  return params;
}

bool Router::moreLiteral(Route const& a, Route const& b) {
  for (std::size_t i = 0; i < a.segments.size() && i < b.segments.size(); ++i)
    if (a.segments[i].parameter != b.segments[i].parameter) return !a.segments[i].parameter;
  return false;
}

std::optional<Reply> Router::answer(RecordedRequest const& request) const {
  auto const parts = split(request.path);
  if (!parts) return std::nullopt;
  Handler handler;
  PathParams params;
  {
    std::lock_guard lock(mutex);
    Route const* best = nullptr;
    for (auto const& route : routes) {
      if (route.method != request.method) continue;
      auto fitted = fit(route, *parts);
      // Fitting routes of different patterns differ in kind at some segment, so one is always more
      // literal and the order of adding doesn't matter.
      if (!fitted || (best != nullptr && !moreLiteral(route, *best))) continue;
      best = &route;
      params = std::move(*fitted);
    }
    if (best == nullptr) return std::nullopt;
    // Copied because a later add may move the routes, and so that the handler runs without the
    // lock.
    handler = best->handler;
  }
  return handler(request, params);
}

}  // namespace talvoro::localservice
