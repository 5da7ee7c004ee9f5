/*
 * Checks the decisions behind a hangout's game table: when its tab comes, goes or opens, when a
 * waiting prompt is spoken, how the tab is labelled and what a request to start a game leads to.
 * The tests pass plain values and compare the returned step or text, so no window or session takes
 * part. The two larger tests loop over rows whose name is printed on failure. Tables built by the
 * helper share the names Hearts and Hana, which the expected sentences repeat.
 */
#include "ui/hangouts/container_rules.h"

#include <gtest/gtest.h>

namespace talvoro::ui {
namespace {

// The default creator differs from the "u-me" that the tests pass as the current user, so a table
// counts as someone else's unless a row names "u-me".
games::TableSummary summary(std::string id, std::string status, std::string creator = "u-host") {
  games::TableSummary table;
  table.publicId = std::move(id);
  table.name = "Hearts";
  table.status = std::move(status);
  table.createdById = std::move(creator);
  table.createdByName = "Hana";
  return table;
}

// Three neighbouring bools would let a swapped pair compile unnoticed: the order is remove, add,
// open. Empty text means the step is silent.
TableStep step(bool remove, bool add, bool open, std::string say) {
  TableStep result;
  result.remove = remove;
  result.add = add;
  result.open = open;
  result.say = std::move(say);
  return result;
}

// The shown id is compared with the reported one: t2 over a shown t1 removes and adds in one step,
// while t1 over t1 changes nothing unless it was cancelled. The first-report flag picks between
// the two sentences, "This hangout has" and "Hana opened".
TEST(ContainerRules, EachVenueReportAddsRemovesOrKeepsTheTab) {
  std::string const told = "This hangout has a Hearts table. It's on the Table tab.";
  std::string const later = "Hana opened a Hearts table. It's on the Table tab.";
  struct Case {
    char const* name;
    std::optional<games::TableSummary> table;
    std::string shown;
    std::string started;
    bool first;
    TableStep want;
  };
  // A started id that matches outranks both the creator and the first-report flag: t1 made by
  // u-host with t1 started opens its tab silently. With t3 reported instead, the tab is added
  // unopened and announced like any other person's table.
  std::vector<Case> const cases{
      {"no table, none shown", std::nullopt, "", "", true, step(false, false, false, "")},
      {"no table any more", std::nullopt, "t1", "", false, step(true, false, false, "")},
      {"cancelled while shown", summary("t1", "cancelled"), "t1", "", false, step(true, false, false, "")},
      {"cancelled, never shown", summary("t1", "cancelled"), "", "", true, {}},
      {"someone's lobby on joining", summary("t1", "lobby"), "", "", true, step(false, true, false, told)},
      {"someone's table later", summary("t1", "active"), "", "", false, step(false, true, false, later)},
      // A status change of the shown table is no news.
      {"lobby to active", summary("t1", "active"), "t1", "", false, {}},
      {"finished shown table", summary("t1", "finished"), "t1", "", false, {}},
      {"another table replaces it", summary("t2", "lobby"), "t1", "", false,
       step(true, true, false, later)},
      {"a finished table gets its tab quietly", summary("t1", "finished"), "", "", true, step(false, true, false, "")},
      {"a table the user made elsewhere", summary("t1", "lobby", "u-me"), "", "", false, step(false, true, false, "")},
      {"the table just started here", summary("t1", "lobby", "u-me"), "", "t1", false, step(false, true, true, "")},
      {"started id matches first", summary("t1", "lobby"), "", "t1", true, step(false, true, true, "")},
      {"another table than the one started", summary("t3", "lobby"), "", "t1", false, step(false, true, false, later)},
  };
  for (auto const& c : cases) EXPECT_EQ(tableStep(c.table, c.shown, c.started, "u-me", c.first), c.want) << c.name;
}

// The first member of the wanted step is true for each new key, even when the text stays empty
// because another app is active or the table is already in view. A repeated key, "play" after
// "play", gives an empty step, and "pass" after "play" speaks again.
TEST(ContainerRules, AWaitingPromptIsToldOnceAndOnlyWhenItIsNews) {
  struct Case {
    char const* name;
    bool waiting;
    std::string key, last;
    bool active, showingTable;
    std::optional<std::string> tableName;
    WaitingStep want;
  };
  std::vector<Case> const cases{
      {"new prompt, room shown", true, "play", "", true, false, "Hearts", {true, "Hearts is waiting for you."}},
      {"no table known", true, "play", "", true, false, std::nullopt, {true, "The game is waiting for you."}},
      {"same key again", true, "play", "play", true, false, "Hearts", {}},
      {"another app active", true, "play", "", false, false, "Hearts", {true, ""}},
      {"table already shown", true, "play", "", true, true, "Hearts", {true, ""}},
      // Not waiting leaves the last key alone, so the same prompt stays told.
      {"not waiting", false, "play", "", true, false, "Hearts", {}},
      {"a new key after another", true, "pass", "play", true, false, "Hearts", {true, "Hearts is waiting for you."}},
  };
  for (auto const& c : cases)
    EXPECT_EQ(waitingStep(c.waiting, c.key, c.last, c.active, c.showingTable, c.tableName), c.want) << c.name;
}

TEST(ContainerRules, TheTabReadsWaitingOnlyWhileHidden) {
  EXPECT_EQ(tableTabLabel(true, false), "Table, waiting for you");
  EXPECT_EQ(tableTabLabel(true, true), "Table");
  EXPECT_EQ(tableTabLabel(false, false), "Table");
}

// Permission is tested before the table: without it, a lobby table still gives refuse, not
// showExisting. With it, a lobby or active table blocks a second game, while a finished one counts
// like none.
TEST(ContainerRules, OnlyAnOwnerOrAdminStartsAGameAndOnlyOnce) {
  using Kind = TableStartStep::Kind;
  EXPECT_EQ(startStep(false, std::nullopt),
            (TableStartStep{Kind::refuse, "Only the hangout's owner or an admin can start a game."}));
  EXPECT_EQ(startStep(false, summary("t1", "lobby")).kind, Kind::refuse);
  EXPECT_EQ(startStep(true, summary("t1", "lobby")),
            (TableStartStep{Kind::showExisting, "This hangout already has a Hearts table."}));
  EXPECT_EQ(startStep(true, summary("t1", "active")).kind, Kind::showExisting);
  EXPECT_EQ(startStep(true, summary("t1", "finished")).kind, Kind::start);
  EXPECT_EQ(startStep(true, std::nullopt).kind, Kind::start);
}

}  // namespace
}  // namespace talvoro::ui
