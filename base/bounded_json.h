// Reading JSON that comes from outside (the service, the realtime socket, a
// stored file) with a bound on how deep it may nest, so that copying or
// writing the value later can never run out of stack, and with its text made
// safe to show: every string and key read here has its control and
// bidirectional characters removed (neutraliseControls), so nothing the
// program shows or speaks from outside can carry them.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/untrusted_text.h"

namespace talvoro {

// Deeper than anything the service sends; shallow enough that a recursive
// copy or dump of the value stays far from the end of any thread's stack.
inline constexpr int kMaxJsonDepth = 128;

namespace detail {

// The library's own tree builder with a count of open objects and arrays,
// neutralising every string and key on the way in.
template <typename Json>
class BoundedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  BoundedSax(Json& result, int maxDepth) : Base(result, false), maxDepth(maxDepth) {}

  bool start_object(std::size_t size) { return enter() && Base::start_object(size); }
  bool start_array(std::size_t size) { return enter() && Base::start_array(size); }
  bool end_object() {
    --depth;
    return Base::end_object();
  }
  bool end_array() {
    --depth;
    return Base::end_array();
  }
  bool string(typename Json::string_t& value) {
    neutraliseControls(value);
    return Base::string(value);
  }
  bool key(typename Json::string_t& value) {
    neutraliseControls(value);
    return Base::key(value);
  }

 private:
  bool enter() { return ++depth <= maxDepth; }

  int maxDepth;
  int depth = 0;
};

}  // namespace detail

// The value of `text`, or a discarded value when it is not JSON or nests
// objects and arrays more than `maxDepth` levels deep. Never throws for bad
// input.
template <typename Json = nlohmann::json>
Json parseBoundedJson(std::string_view text, int maxDepth = kMaxJsonDepth) {
  Json result;
  detail::BoundedSax<Json> sax(result, maxDepth);
  bool const ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true, false);
  if (!ok || sax.is_errored()) return Json(Json::value_t::discarded);
  return result;
}

// True when `value` nests objects and arrays more than `maxDepth` levels
// deep. Walks the value without recursion.
template <typename Json>
bool nestedDeeperThan(Json const& value, int maxDepth) {
  std::vector<std::pair<Json const*, int>> open{{&value, 0}};
  while (!open.empty()) {
    auto const [node, depth] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    if (depth + 1 > maxDepth) return true;
    for (auto const& child : *node)
      if (child.is_structured()) open.emplace_back(&child, depth + 1);
  }
  return false;
}

}  // namespace talvoro
