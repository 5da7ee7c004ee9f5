/*
 * Fills path placeholders and adds query pairs on a bare Request, then compares the rendered
 * target.
 */
#include <gtest/gtest.h>

#include "sdk/request.h"

namespace talvoro::sdk {
namespace {

TEST(Request, FillsPlaceholdersAndRendersTheTarget) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string path;
    std::vector<std::pair<std::string, std::string>> params;  // placeholder, value; applied in order
    Pairs query;
    std::string target;
  };
  // Each setPathParam call fills the first matching placeholder still open: with {id} twice in the
  // path, one call gives "/a/1/b/{id}" and a second fills the rest. A name that isn't in the path
  // changes nothing, and an empty value leaves "/a//b". Query pairs keep their order, repeated
  // keys included.
  for (auto const& c : std::vector<Case>{
           {"/profiles/{id}/pins", {{"{id}", "a/b"}}, {}, "/profiles/a%2Fb/pins"},
           {"/profiles/{id}/pins", {{"{public_id}", "x"}}, {}, "/profiles/{id}/pins"},
           {"/a/{id}/b/{id}", {{"{id}", "1"}}, {}, "/a/1/b/{id}"},
           {"/a/{id}/b/{id}", {{"{id}", "1"}, {"{id}", "2"}}, {}, "/a/1/b/2"},
           {"/a/{id}/b", {{"{id}", ""}}, {}, "/a//b"},
           {"/a/{id}", {{"{id}", "x y"}}, {{"q", "ann lee"}}, "/a/x%20y?q=ann%20lee"},
           {"/search/profiles", {}, {{"q", "ann lee"}, {"limit", "20"}}, "/search/profiles?q=ann%20lee&limit=20"},
           {"/s", {}, {{"k", ""}, {"k", "2"}, {"a", "1"}}, "/s?k=&k=2&a=1"},
           {"/s", {}, {}, "/s"},
       }) {
    SCOPED_TRACE(c.path);
    Request r;
    r.path = c.path;
    for (auto const& [placeholder, value] : c.params) r.setPathParam(placeholder, value);
    r.query = c.query;
    EXPECT_EQ(r.target(), c.target);
  }
}

}  // namespace
}  // namespace talvoro::sdk
