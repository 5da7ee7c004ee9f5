/*
 * Checks the plain functions behind the hangout list, with values in and text, JSON or menu items
 * out, so no window or service is needed. Expected strings are compared whole, including the
 * mnemonic marks and the shortcut after the tab, so a change of wording has to be made here too.
 */
#include "ui/hangouts/list_rules.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace talvoro::ui {
namespace {

TEST(HangoutListRules, CountTextUsesTheSingularForOne) {
  EXPECT_EQ(liveHangoutsText(0), "No live hangouts. Start one with New hangout.");
  EXPECT_EQ(liveHangoutsText(1), "1 live hangout");
  EXPECT_EQ(liveHangoutsText(12), "12 live hangouts");
  EXPECT_EQ(hangoutsFailedText("Server error"), "Couldn't load hangouts: Server error");
}

TEST(HangoutListRules, PeekTextFromTheCounts) {
  struct Case {
    std::size_t speakers;
    std::int64_t onStage, audience;
    char const* text;
  } const cases[] = {
      {2, 2, 5, "2 on stage\n5 in audience"},
      {1, 1, 0, "1 on stage\n0 in audience"},
      {0, 0, 3, "No one on stage\n3 in audience"},
      {0, 0, 0, "No one here yet"},
      // The count is the server's even when it lists fewer speakers.
      {1, 4, 2, "4 on stage\n2 in audience"},
  };
  // The speaker count alone doesn't pick the wording: one listed speaker with 4 on stage still
  // gives "4 on stage". Only when both counts are zero does the text become "No one here yet".
  for (auto const& c : cases) EXPECT_EQ(peekText(c.speakers, c.onStage, c.audience), c.text);
}

TEST(HangoutListRules, CreateBodyLeavesOutAnEmptyDescription) {
  // Both fields are trimmed before the test for emptiness, so a description of three spaces leaves
  // no key at all rather than an empty string.
  nlohmann::json body = createHangoutBody("  Evening chat ", "   ");
  EXPECT_EQ(body, (nlohmann::json{{"title", "Evening chat"}, {"visibility", "public"}}));
  body = createHangoutBody("Songs", " Bring one\n");
  EXPECT_EQ(body, (nlohmann::json{{"title", "Songs"}, {"description", "Bring one"}, {"visibility", "public"}}));
}

TEST(HangoutListRules, ActionsMenuWithAndWithoutARow) {
  EXPECT_EQ(listMenu(false), (std::vector<HangoutMenuItem>{{HangoutListAction::NewHangout, "&New hangout…"}}));
  auto const items = listMenu(true);
  // The separator counts as an item, so a selected row gives five entries: three for the hangout,
  // the separator, then New hangout, which is also there without a row.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0], (HangoutMenuItem{HangoutListAction::Join, "&Join\tEnter"}));
  EXPECT_EQ(items[1].label, "&Peek…");
  EXPECT_EQ(items[2].label, "Open &host profile");
  EXPECT_EQ(items[3].action, HangoutListAction::Separator);
  EXPECT_EQ(items[4].action, HangoutListAction::NewHangout);
}

}  // namespace
}  // namespace talvoro::ui
