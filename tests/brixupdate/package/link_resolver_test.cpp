/*
 * Exercises LinkResolver on packages described purely by link and entry names, with the stress on
 * long paths, long chains and links that lead through other links. checkCases feeds a case's links
 * and then its entries into a new resolver, runs check and compares the outcome. detouredChain
 * builds the long chains, and the last test covers cancellation.
 */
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
  // Pairs of link name and target, added in list order, which matters when a name occurs twice.
  std::vector<std::pair<std::string, std::string>> links;
  std::vector<std::string> entries;
  char const* error;  // empty: the package passes
};

// Checks each case's package: it passes, or fails as unsafe with a message
// that starts with the case's error.
void checkCases(std::vector<Case> const& cases) {
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // One resolver per case, since addLink and addEntry accumulate in it.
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
      // A prefix is enough, so the case with the 300-folder entry need not spell out its whole
      // name.
      EXPECT_TRUE(checked.error().message.starts_with(expected)) << checked.error().message;
    }
  }
}

TEST(LinkResolver, ResolvesEveryLinkInsideItsBundle) {
  // `deep` ends 300 folders below A.app and `up` climbs 300 times; its first ".." is there before
  // the loop, hence the start at 1. A link in `deep` thus lands on A.app itself, which still
  // counts as inside.
  std::string deep = "A.app";
  std::string up = "..";
  for (int i = 0; i < 300; ++i) deep += "/d";
  for (int i = 1; i < 300; ++i) up += "/..";
  // In the first case Current leads to Contents/Versions/B; the four ".." after it reach Versions,
  // Contents and A.app and then leave. In the last, the target "../.." would leave the bundle, so
  // a pass shows that "x" replaced it.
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
  checkCases(cases);
}

// A chain App.app/Contents/c0 -> c1 -> ... -> c<count-1> -> `end`, each target
// walking `detour` folders down and back up first.
std::vector<std::pair<std::string, std::string>> detouredChain(int count, int detour, std::string const& end) {
  // Goes down and returns, so a target gets longer without changing where it leads: with a detour
  // of 2 the first one is "d/d/../../c1".
  std::string walk;
  for (int i = 0; i < detour; ++i) walk += "d/";
  for (int i = 0; i < detour; ++i) walk += "../";
  std::vector<std::pair<std::string, std::string>> links;
  for (int i = 0; i < count; ++i) {
    std::string const next = i + 1 == count ? end : "c" + std::to_string(i + 1);
    links.emplace_back("App.app/Contents/c" + std::to_string(i), walk + next);
  }
  return links;
}

// Links that lead onto a chain count every link of the chain behind them, and
// land where the chain ends, however many of them share it.
TEST(LinkResolver, LinksOntoAChainCountAndLandLikeTheChain) {
  // Takes the list by value, so the caller's chain is extended as a copy. The chain's links are
  // added before those leading onto it, yet the failing cases expect a0 to be named and not c0:
  // the report does not follow the order of adding.
  auto withOnto = [](std::vector<std::pair<std::string, std::string>> links,
                     std::vector<std::pair<std::string, std::string>> const& more) {
    links.insert(links.end(), more.begin(), more.end());
    return links;
  };
  auto onto = [](int count, std::string const& target) {
    std::vector<std::pair<std::string, std::string>> links;
    for (int i = 0; i < count; ++i) links.emplace_back("App.app/Contents/a" + std::to_string(i), target);
    return links;
  };
  // With c0 to c39, a0 passes 40 links and is accepted, while b passes a0 too and reaches 41. On
  // the chain of 20, "c1/../c2" passes 19 links, steps back to Contents and passes 18 more, 37 in
  // all. After "../up" the chain ends in App.app/up, so "c0/x/../.." stops at App.app while
  // "c0/../.." leaves.
  std::vector<Case> const cases = {
      {"links onto a chain passing exactly 40", withOnto(detouredChain(40, 5, "real"), onto(8, "c0")),
       {"App.app/Contents/real"}, ""},
      // a<i> passes 40 links; b passes a0 as well.
      {"one more link in front is one too many",
       withOnto(withOnto(detouredChain(40, 5, "real"), onto(8, "c0")), {{"App.app/Contents/b", "a0"}}),
       {},
       "link \"App.app/Contents/b\" resolves through more than 40 links (a loop)"},
      {"links onto the middle of a chain", withOnto(detouredChain(20, 5, "real"), onto(3, "c1/../c2")), {}, ""},
      // The chain ends in the folder above its links; ".." from there leaves.
      {"walking on from where the chain ends",
       withOnto(detouredChain(10, 3, "../up"), {{"App.app/Contents/a", "c0/x/../.."}, {"App.app/Contents/b", "c0/../.."}}),
       {},
       "link \"App.app/Contents/b\" points outside the bundle"},
      {"a chain ending outside fails every link onto it first",
       withOnto(detouredChain(10, 3, "../../.."), onto(4, "c0")),
       {},
       "link \"App.app/Contents/a0\" points outside the bundle"},
      {"a chain that comes back to its start",
       withOnto(detouredChain(10, 3, "c0"), onto(4, "c5")),
       {},
       "link \"App.app/Contents/a0\" resolves through more than 40 links (a loop)"},
      {"a chain leading through a folder link into another folder",
       {{"App.app/Contents/Current", "Versions/B"},
        {"App.app/Contents/Versions/B/lib", "../../Shared/lib"},
        {"App.app/Contents/a", "Current/lib/x"},
        {"App.app/Contents/b", "Current/lib/../../Versions/B/lib/../../../.."}},
       {"App.app/Contents/Shared/lib/x"},
       "link \"App.app/Contents/b\" points outside the bundle"},
  };
  checkCases(cases);
}

// A stop request ends a long check early instead of letting it run out.
TEST(LinkResolver, StopEndsTheCheck) {
  LinkResolver links;
  for (int i = 0; i < 5000; ++i) links.addEntry("A.app/e" + std::to_string(i));
  links.addLink("A.app/l", "e1");
  std::stop_source stop;
  // Requested before check starts, so the result does not depend on timing.
  stop.request_stop();
  auto const checked = links.check(stop.get_token());
  ASSERT_FALSE(checked.ok());
  EXPECT_EQ(checked.error().code, ErrorCode::cancelled);
  // A cancelled check must leave the links and entries intact: the same resolver passes when run
  // again without the token.
  EXPECT_TRUE(links.check().ok());
}

}  // namespace
}  // namespace brixupdate
