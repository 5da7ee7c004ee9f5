// The position the media controls answer between two publishes.
#include <chrono>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "platform/mpris/mpris.h"

namespace talvoro::mpris {
namespace {

using namespace std::chrono_literals;

// Checks how positionAt works out a position from the last published state and the time gone by
// since. Both are passed in, so the table can go 400 days ahead or three seconds back without
// waiting. The helper fills in the fields the cases vary, with position and length in
// microseconds.
State published(std::string status, std::int64_t positionUs, double rate, std::int64_t lengthUs) {
  State s;
  s.status = std::move(status);
  s.positionUs = positionUs;
  s.rate = rate;
  s.lengthUs = lengthUs;
  return s;
}

TEST(PositionAtTest, MovesOnWhilePlayingAtTheRateWithinTheLength) {
  struct Case {
    State state;
    // Signed, so a case can ask from before the publish; the published position is then expected
    // unchanged.
    std::chrono::steady_clock::duration since;
    std::int64_t expected;
    char const* fault;
  };
  // While playing, the position is the published one plus elapsed time times rate: 1'000'000 +
  // 2'000'000 * 1.5 = 4'000'000. It stops at the length, so 41 s plus 5 s gives 42 s, but a length
  // of 0 sets no limit.
  Case const cases[] = {
      {published("Playing", 1'000'000, 1.0, 42'000'000), 0ms, 1'000'000, "at the publish itself"},
      {published("Playing", 1'000'000, 1.0, 42'000'000), 150ms, 1'150'000, "stands still between publishes"},
      {published("Playing", 1'000'000, 1.5, 42'000'000), 2s, 4'000'000, "ignores the rate"},
      {published("Playing", 1'000'000, 0.5, 42'000'000), 2s, 2'000'000, "ignores a slow rate"},
      {published("Playing", 1'000'000, 1.0, 42'000'000), 1500us, 1'001'500, "drops the microseconds"},
      {published("Playing", 41'000'000, 1.0, 42'000'000), 5s, 42'000'000, "runs past the end"},
      {published("Playing", 41'000'000, 2.0, 42'000'000), 24h * 400, 42'000'000, "overflows on a stale publish"},
      {published("Playing", 1'000'000, 1.0, 0), 5s, 6'000'000, "clamps to an unknown length of 0"},
      {published("Playing", 1'000'000, 1.0, 42'000'000), -3s, 1'000'000, "goes back on a clock behind"},
      {published("Playing", 1'000'000, std::numeric_limits<double>::quiet_NaN(), 42'000'000), 5s, 1'000'000,
       "turns a rate that is no number into garbage"},
      {published("Playing", 1'000'000, -1.0, 42'000'000), 5s, 1'000'000, "runs backwards"},
      {published("Paused", 7'000'000, 1.0, 42'000'000), 5s, 7'000'000, "moves while paused"},
      {published("Stopped", 0, 1.0, 0), 5s, 0, "moves while stopped"},
  };
  for (auto const& c : cases) EXPECT_EQ(positionAt(c.state, c.since), c.expected) << c.fault;
}

}  // namespace
}  // namespace talvoro::mpris
