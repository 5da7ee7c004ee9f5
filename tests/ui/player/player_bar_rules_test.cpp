#include "ui/player/player_bar_rules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace talvoro::ui {
namespace {

TEST(PlayerBarRules, SliderRangeCoversTheDurationInWholeSeconds) {
  struct Case {
    double duration;
    int max;
  } const cases[] = {{0, 1}, {1, 1}, {1.2, 2}, {2, 2}, {125.1, 126}, {-3, 1}, {std::nan(""), 1}, {1e12, 2147483647}};
  for (auto const& c : cases) EXPECT_EQ(positionMax(c.duration), c.max) << c.duration;
}

TEST(PlayerBarRules, SliderValueIsTruncatedAndKeptInRange) {
  EXPECT_EQ(positionValue(3.9, 10), 3);
  EXPECT_EQ(positionValue(-1, 10), 0);
  EXPECT_EQ(positionValue(25, 10), 10);
  EXPECT_EQ(positionValue(std::nan(""), 10), 0);
}

TEST(PlayerBarRules, SeekKeysStayWithinTheClip) {
  struct Case {
    SeekKey key;
    int digit;
    double position;
    double duration;
    std::optional<double> target;
  } const cases[] = {
      {SeekKey::forward5, 0, 97, 100, 100},  // 3 s before the end seeks exactly to the end
      {SeekKey::back5, 0, 2, 100, 0},
      {SeekKey::back30, 0, 40, 100, 10},
      {SeekKey::forward30, 0, 40, 100, 70},
      {SeekKey::home, 0, 40, 100, 0},
      {SeekKey::end, 0, 40, 100, 100},
      {SeekKey::digit, 0, 40, 100, 0},
      {SeekKey::digit, 5, 40, 100, 50},
      // With the duration unknown End and the digits do nothing, the others
      // still seek and nothing caps them.
      {SeekKey::end, 0, 40, 0, std::nullopt},
      {SeekKey::digit, 5, 40, 0, std::nullopt},
      {SeekKey::forward30, 0, 40, 0, 70},
      {SeekKey::home, 0, 40, 0, 0},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(seekTarget(c.key, c.digit, c.position, c.duration), c.target)
        << static_cast<int>(c.key) << " " << c.digit << " at " << c.position << " of " << c.duration;
  }
}

TEST(PlayerBarRules, EachKeyRunsItsCommandOnTheMainBlockAndTheKeypad) {
  struct Case {
    int key;
    std::optional<SeekKey> seek;  // none: Space, play or pause
    int digit;
  } const cases[] = {
      {WXK_SPACE, std::nullopt, 0},
      {WXK_HOME, SeekKey::home, 0},          {WXK_NUMPAD_HOME, SeekKey::home, 0},
      {WXK_END, SeekKey::end, 0},            {WXK_NUMPAD_END, SeekKey::end, 0},
      {WXK_LEFT, SeekKey::back5, 0},         {WXK_NUMPAD_LEFT, SeekKey::back5, 0},
      {WXK_UP, SeekKey::back5, 0},           {WXK_NUMPAD_UP, SeekKey::back5, 0},
      {WXK_RIGHT, SeekKey::forward5, 0},     {WXK_NUMPAD_RIGHT, SeekKey::forward5, 0},
      {WXK_DOWN, SeekKey::forward5, 0},      {WXK_NUMPAD_DOWN, SeekKey::forward5, 0},
      {WXK_PAGEUP, SeekKey::back30, 0},      {WXK_NUMPAD_PAGEUP, SeekKey::back30, 0},
      {WXK_PAGEDOWN, SeekKey::forward30, 0}, {WXK_NUMPAD_PAGEDOWN, SeekKey::forward30, 0},
      {'0', SeekKey::digit, 0},              {'5', SeekKey::digit, 5},
      {'9', SeekKey::digit, 9},              {WXK_NUMPAD0, SeekKey::digit, 0},
      {WXK_NUMPAD7, SeekKey::digit, 7},
  };
  for (auto const& c : cases) {
    auto const action = playerKeyAction(c.key);
    ASSERT_TRUE(action.has_value()) << c.key;
    EXPECT_EQ(action->togglePause, !c.seek.has_value()) << c.key;
    if (!c.seek) continue;
    EXPECT_EQ(action->seek, *c.seek) << c.key;
    EXPECT_EQ(action->digit, c.digit) << c.key;
  }
  // Letters, Tab and the keypad's 5 without Num Lock stay with the slider.
  for (int key : {int{'A'}, int{WXK_TAB}, int{WXK_NUMPAD_BEGIN}, int{WXK_RETURN}})
    EXPECT_FALSE(playerKeyAction(key).has_value()) << key;
}

// A screen reader in its desktop layout takes the keypad with Num Lock off:
// every command on such a key has another that reaches the program, and the
// list the Shortcuts page and the help show is the list the slider obeys.
TEST(PlayerBarRules, EveryCommandOnAKeyTheScreenReaderTakesHasAnotherKey) {
  auto const rows = playerKeyRows();
  ASSERT_FALSE(rows.empty());
  for (auto const& row : rows) {
    ASSERT_FALSE(row.keyCodes.empty()) << row.command;
    for (int key : row.keyCodes) {
      EXPECT_FALSE(screenReaderTakes(key)) << row.command << " " << key;
      ASSERT_TRUE(playerKeyAction(key).has_value()) << row.command << " " << key;
    }
    for (std::size_t i = 0; i < row.keypadCodes.size(); ++i) {
      auto const onPad = playerKeyAction(row.keypadCodes[i]);
      ASSERT_TRUE(onPad.has_value()) << row.command;
      // The keypad key and its twin on the main block do the same.
      auto const twin = playerKeyAction(row.keyCodes[std::min(i, row.keyCodes.size() - 1)]);
      EXPECT_EQ(onPad->seek, twin->seek) << row.command;
      EXPECT_EQ(onPad->digit, twin->digit) << row.command;
    }
    EXPECT_EQ(row.keypad.empty(), row.keypadCodes.empty()) << row.command;
  }
  for (int key : {WXK_NUMPAD_LEFT, WXK_NUMPAD_HOME, WXK_NUMPAD_ENTER, WXK_INSERT, WXK_CAPITAL})
    EXPECT_TRUE(screenReaderTakes(key)) << key;
  for (int key : {int{WXK_LEFT}, int{WXK_HOME}, int{WXK_NUMPAD5}, int{'5'}, int{WXK_SPACE}}) EXPECT_FALSE(screenReaderTakes(key)) << key;
}

TEST(PlayerBarRules, KeyRowsNameBothBindings) {
  auto const rows = playerKeyRows();
  auto const back = std::find_if(rows.begin(), rows.end(), [](PlayerKeyRow const& r) { return r.command == "Back 5 seconds"; });
  ASSERT_NE(back, rows.end());
  EXPECT_EQ(playerKeyRowText(*back), "Back 5 seconds, Left or Up; keypad Left or Up");
  EXPECT_EQ(playerKeyRowText(rows.front()), "Play or pause, Space");
}

}  // namespace
}  // namespace talvoro::ui
