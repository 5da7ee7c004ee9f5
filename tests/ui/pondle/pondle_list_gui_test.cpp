// The pondle list's rows and the actions on one pondle, over the program's
// services and the local service.
#include <gtest/gtest.h>
#include <wx/menu.h>

#include "tests/support/rows_past_the_end.h"
#include "tests/support/view_fixture.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_list_source.h"

namespace talvoro::ui {
namespace {

using sdk::models::Pondle;
using sdk::models::ReactionType;

// The author's id and name are derived from the pondle's id, so pondle("c", "Third") is by "author
// of c". Duration and counts stay unset, and a test that doesn't fill them reads the absent case.
Pondle pondle(std::string id, std::string title) {
  Pondle p;
  p.public_id = std::move(id);
  p.title = std::move(title);
  p.author.id = "u-" + p.public_id;
  p.author.username = "author of " + p.public_id;
  p.created_at = "2026-12-01T10:00:00Z";
  return p;
}

using PondleListTest = testing::ViewTest;

// Reversal is applied when a row is read and leaves the items in their stored order: with three
// items, row 0 reads items[2].
TEST_F(PondleListTest, ReversedRowsShowTheLastStoredPondleFirstInEveryCell) {
  PondleListSource source(context);
  source.items = {pondle("a", "First"), pondle("b", "Second"), pondle("c", "Third")};
  source.items[2].duration_seconds = 75;
  source.items[2].comment_count = 4;
  // Counts are doubles summed over all reaction types: 1.4 + 2.6 = 4, shown without decimals in
  // the last column.
  source.items[2].reaction_counts = std::map<std::string, double>{{"like", 1.4}, {"love", 2.6}};
  source.reversed = true;
  EXPECT_EQ(source.rowId(0), "c");
  EXPECT_TRUE(source.rowText(0).utf8_string().starts_with("author of c: Third")) << source.rowText(0);
  // Columns 0 to 5 in order; 75 seconds read as 1:15. The empty entry only holds the place of the
  // age, which is checked separately.
  std::vector<std::string> const expected = {"author of c", "Third", "1:15", "", "4", "4"};
  for (std::size_t column = 0; column < expected.size(); ++column) {
    if (column == 3) continue;  // the age depends on the clock
    EXPECT_EQ(source.cellText(0, column).utf8_string(), expected[column]) << "column " << column;
  }
  EXPECT_FALSE(source.cellText(0, 3).empty());
  // One past the last column reads as empty text.
  EXPECT_EQ(source.cellText(0, 6), "");
  EXPECT_EQ(source.rowImage(0), source.rowImage(0));
  // The flag can be flipped on a filled source and counts from the next read.
  source.reversed = false;
  EXPECT_EQ(source.rowId(0), "a");
  EXPECT_EQ(source.cellText(0, 2), "") << "no length without duration_seconds";
  EXPECT_EQ(source.cellText(0, 4), "0") << "no comment_count reads as 0";
  EXPECT_EQ(source.cellText(0, 5), "0");
}

// A row the list no longer has reads as nothing in either order.
TEST_F(PondleListTest, RowsPastTheEndReadAsNothingInEitherOrder) {
  // Reversed order counts back from the end, so row 3 of 3 would map to 3 - 1 - 3 = -1 if the
  // range weren't checked before the mapping.
  for (bool const reversed : {true, false}) {
    for (auto const& c : testing::pastTheEndReads()) {
      PondleListSource source(context);
      for (std::size_t i = 0; i < c.rows; ++i) source.items.push_back(pondle("p" + std::to_string(i), "Walk"));
      source.reversed = reversed;
      // The suffix tells which order failed, as both orders run the same named cases.
      testing::expectNoRow(source, c.asked, std::string(c.name) + (reversed ? ", reversed" : ""));
    }
  }
}

TEST_F(PondleListTest, AppendSkipsListedAndRepeatedPondlesAndUpdateTellsWhetherTheLineChanged) {
  PondleListSource source(context);
  EXPECT_EQ(source.find("a"), nullptr);
  EXPECT_FALSE(source.update(pondle("a", "x")));
  source.items = {pondle("b", "B")};
  // One call covers both kinds of duplicate: "b" is already listed and the second "a" repeats
  // within the batch. The first one seen wins, so two rows remain with their first titles.
  source.append({pondle("a", "A"), pondle("b", "B again"), pondle("a", "A again")});
  ASSERT_EQ(source.rowCount(), 2u);
  EXPECT_EQ(source.items[0].title, "B");
  EXPECT_EQ(source.items[1].title, "A");

  Pondle quiet = source.items[1];
  // updated_at appears in no cell, so update() reports no visible change, yet the stored record
  // must still take the new value.
  quiet.updated_at = "2026-12-02T00:00:00Z";
  EXPECT_FALSE(source.update(quiet));
  EXPECT_EQ(source.find("a")->updated_at, "2026-12-02T00:00:00Z");
  Pondle louder = source.items[1];
  // The comment cell goes from 0 to 3, so this update does report a change.
  louder.comment_count = 3;
  EXPECT_TRUE(source.update(louder));
}

TEST(PondleActions, ReactionLabelsRoundCountsMarkTheUsersOwnAndKeepAmpersands) {
  // Only the first type has an emoji; the other labels start with the name. A single ampersand in
  // a menu label marks the access key, so the one in "rock & roll" has to be doubled to be shown.
  std::vector<ReactionType> const types = {{.emoji = "\U0001F44D", .name = "like"}, {.name = "rock & roll"},
                                           {.name = "love"}};
  Pondle p = pondle("p", "T");
  EXPECT_EQ(pondleActions::reactionLabels(types, p),
            (std::vector<std::string>{"\U0001F44D like, 0", "rock && roll, 0", "love, 0"}));
  // 2.5 rounds up to 3. "unknown" is not among the types and gets no label, because labels follow
  // the list of types and not the counts.
  p.reaction_counts = std::map<std::string, double>{{"like", 2.5}, {"love", 1.0}, {"unknown", 9.0}};
  p.my_reaction_type_name = "love";
  EXPECT_EQ(pondleActions::reactionLabels(types, p),
            (std::vector<std::string>{"\U0001F44D like, 3", "rock && roll, 0", "love, 1, selected"}));
  EXPECT_TRUE(pondleActions::reactionLabels({}, p).empty());
  EXPECT_EQ(pondleActions::reactionOutcome("removed"), "Reaction removed");
  // Only "removed" has its own wording; an empty outcome reads the same as a changed one.
  EXPECT_EQ(pondleActions::reactionOutcome(""), "Reacted");
  EXPECT_EQ(pondleActions::reactionOutcome("changed"), "Reacted");
  EXPECT_EQ(pondleActions::bookmarkLabel(p), "Bookmark");
  p.is_bookmarked = true;
  EXPECT_EQ(pondleActions::bookmarkLabel(p), "Remove bookmark");
  // The same flag picks label and method, so the request does what the label says: DELETE when
  // bookmarked, POST when not.
  EXPECT_EQ(pondleActions::bookmarkRequest(p).method, "DELETE");
  p.is_bookmarked = false;
  EXPECT_EQ(pondleActions::bookmarkRequest(p).method, "POST");
  // Unescaped, the slash would split the id into two path segments.
  p.public_id = "a/b c";
  EXPECT_EQ(pondleActions::bookmarkRequest(p).target(), "/pondles/a%2Fb%20c/bookmark");
}

TEST_F(PondleListTest, SignedOutBookmarkingSpeaksAndSendsNothingAndNoReactMenuIsOffered) {
  // A type is available, so the empty menu further down is due to being signed out and not to a
  // lack of types.
  context.reactionTypes = {ReactionType{.name = "like"}};
  bool called = false;
  pondleActions::toggleBookmark(context, pondle("p-1", "T"), {}, [&](bool) { called = true; });
  // Pending work has to run out first, or a request that was still to come would be missed by the
  // count.
  ASSERT_TRUE(settleIdle());
  EXPECT_FALSE(called);
  EXPECT_EQ(said(), std::vector<std::string>{"Sign in to bookmark pondles"});
  EXPECT_EQ(requestsOnPath("POST", "/pondles/p-1/bookmark"), 0u);
  wxMenu menu;
  pondleActions::appendReactMenu(menu, context, pondle("p-1", "T"), {}, [](auto const&) {});
  EXPECT_EQ(menu.GetMenuItemCount(), 0u);
}

TEST_F(PondleListTest, ReactingFromTheSubmenuSendsTheTypeAndHandsBackTheNewReaction) {
  signIn();
  context.reactionTypes = {ReactionType{.name = "like"}, ReactionType{.name = "love"}};
  wxMenu menu;
  std::vector<std::optional<std::string>> outcomes;
  pondleActions::appendReactMenu(menu, context, pondle("p-1", "T"), {},
                                 [&](std::optional<std::string> const& r) { outcomes.push_back(r); });
  ASSERT_EQ(menu.GetMenuItemCount(), 1u);
  auto* react = menu.FindItemByPosition(0);
  EXPECT_EQ(react->GetItemLabel(), "Rea&ct");
  ASSERT_NE(react->GetSubMenu(), nullptr);
  auto* love = react->GetSubMenu()->FindItemByPosition(1);
  EXPECT_EQ(love->GetItemLabel(), "love, 0");
  // Choosing the same type twice covers both outcomes: the first choice sets the reaction, the
  // second takes it away and hands back no value.
  for (int i = 0; i < 2; ++i) {
    wxCommandEvent choose(wxEVT_MENU, love->GetId());
    menu.ProcessEvent(choose);  // a submenu's choices reach the pop-up menu
    // The second choice must wait for the first answer, since its meaning depends on the reaction
    // then in place.
    ASSERT_TRUE(pumpUntil([&] { return outcomes.size() == static_cast<std::size_t>(i + 1); }));
  }
  EXPECT_EQ(outcomes, (std::vector<std::optional<std::string>>{"love", std::nullopt}));
  EXPECT_EQ(said(), (std::vector<std::string>{"Reacted", "Reaction removed"}));
  auto const requests = service.api.requests();
  auto const put = std::find_if(requests.begin(), requests.end(), [](auto const& r) { return r.method == "PUT"; });
  ASSERT_NE(put, requests.end());
  EXPECT_EQ(put->path, "/pondles/p-1/reaction");
  EXPECT_EQ(nlohmann::json::parse(put->body), (nlohmann::json{{"reaction_type", "love"}}));
}

}  // namespace
}  // namespace talvoro::ui
