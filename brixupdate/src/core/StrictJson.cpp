/*
 * Reads JSON under two extra rules by watching the parser's events, and writes the shared layout.
 * The callback keeps a stack with one key set per open container. A broken rule is thrown through
 * the parser and becomes an Error in the handlers below it.
 */
#include "brixupdate/src/core/StrictJson.h"

#include <set>
#include <stdexcept>
#include <vector>

namespace brixupdate {

// A broken rule found by the parse callback; never leaves this file.
class Violation : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

Result<json> parseStrictJson(std::string_view text, std::int32_t maxDepth) {
  std::vector<std::set<std::string>> open;
  auto callback = [&](int, json::parse_event_t event, json& parsed) -> bool {
    switch (event) {
      case json::parse_event_t::object_start:
      case json::parse_event_t::array_start:
        // Tested before the push, so with a limit of 2, [[1]] passes and [[[1]]] is refused.
        if (static_cast<std::int64_t>(open.size()) >= maxDepth) {
          throw Violation("nested deeper than " + std::to_string(maxDepth) + " levels");
        }
        // Arrays get a set too, though it stays empty, so that each end event pops its own
        // container.
        open.emplace_back();
        break;
      case json::parse_event_t::object_end:
      case json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case json::parse_event_t::key: {
        auto const& key = parsed.get_ref<std::string const&>();
        // Only the innermost object's set is asked: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
        if (!open.empty() && !open.back().insert(key).second) {
          throw Violation("duplicate key \"" + key + "\"");
        }
        break;
      }
      case json::parse_event_t::value:
        break;
    }
    return true;
  };
  try {
    return json::parse(text.begin(), text.end(), callback, /*allow_exceptions=*/true, /*ignore_comments=*/false);
  } catch (Violation const& v) {
    return Error{ErrorCode::invalidArgument, v.what()};
  } catch (json::exception const& e) {
    return Error{ErrorCode::invalidArgument, e.what()};
  } catch (std::exception const& e) {
    return Error{ErrorCode::invalidArgument, e.what()};
  }
}

// dump throws on a string that is not valid UTF-8, so callers must expect an exception.
std::string writeJsonFile(OrderedJson const& document) { return document.dump(2) + "\n"; }

}  // namespace brixupdate
