#include "ui/player/player_bar_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace talvoro::ui
