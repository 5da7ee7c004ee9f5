#include "brixupdate/src/package/LinkResolver.h"

#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace brixupdate {
namespace {

struct Case {
  char const* name;
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> entries;
  char const* error;  // empty: the package passes
};

TEST(LinkResolver, ResolvesEveryLinkInsideItsBundle) {
  std::string deep = "A.app";
  std::string up = "..";
  for (int i = 0; i < 300; ++i) deep += "/d";
  for (int i = 1; i < 300; ++i) up += "/..";
  std::vector<Case> const cases = {
      {"through a link in the middle of a target",
       {{"A.app/Contents/Current", "Versions/B"}, {"A.app/Contents/lib", "Current/../../../.."}},
       {"A.app/Contents/Versions/B/x"},
       "link \"A.app/Contents/lib\" points outside the bundle"},
      {"a link reached through another by other letter case",
       {{"A.app/Contents/Current", "Versions/B"}, {"A.app/Contents/lib", "current/Libraries"}},
       {"A.app/Contents/Versions/B/Libraries/z"},
       ""},
      {"an entry deep beneath a link",
       {{"A.app/d", "real"}},
       {deep + "/file"},
       "package entry \"A.app/d/d/d"},
      {"a deep link climbing exactly to the bundle", {{deep + "/up", up}}, {}, ""},
      {"the later of two links of one name counts",
       {{"A.app/l", "../.."}, {"A.app/l", "x"}},
       {},
       ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    LinkResolver links;
    for (auto const& [name, target] : c.links) links.addLink(name, target);
    for (auto const& entry : c.entries) links.addEntry(entry);
    auto const checked = links.check();
    std::string const expected = c.error;
    if (expected.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().message;
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().code, ErrorCode::unsafePackage);
      EXPECT_TRUE(checked.error().message.starts_with(expected)) << checked.error().message;
    }
  }
}

// A stop request ends a long check early instead of letting it run out.
TEST(LinkResolver, StopEndsTheCheck) {
  LinkResolver links;
  for (int i = 0; i < 5000; ++i) links.addEntry("A.app/e" + std::to_string(i));
  links.addLink("A.app/l", "e1");
  std::stop_source stop;
  stop.request_stop();
  auto const checked = links.check(stop.get_token());
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().code, ErrorCode::cancelled);
  EXPECT_TRUE(links.check().ok());
}

}  // namespace
}  // namespace brixupdate
