// The window that takes each of a connection's datagrams once: in order,
// out of order within it, and never twice; with what was skipped over and
// what was replayed counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/liveroom/replay_window.h"

namespace talvoro::liveroom {
namespace {

using Verdict = ReplayWindow::Verdict;

// Each row feeds its counters in order to a window of its own and checks the verdict on each one,
// then the totals left at the end.
TEST(ReplayWindowTest, TakesEachCounterOnceInAnyOrderWithinTheWindow) {
  constexpr std::uint32_t W = ReplayWindow::kWidth;
  struct Case {
    char const* name;
    std::vector<std::uint32_t> counters;
    std::vector<Verdict> verdicts;
    // Good counts only the newest verdicts, as late arrivals have their own total. A skipped
    // counter is lost until it comes late: 1 then 4 loses two, and 2 arriving afterwards leaves
    // one lost.
    ReplayWindow::Counts counts;  // good, late, lost, replayed
  };
  auto const N = Verdict::newest;
  auto const L = Verdict::late;
  auto const R = Verdict::replayed;
  // The edge rows pin the width: a counter W - 1 behind the newest is still taken, one W behind is
  // refused as replayed and stays counted as lost.
  std::vector<Case> const cases = {
      {"in order", {1, 2, 3}, {N, N, N}, {3, 0, 0, 0}},
      {"no sender uses 0", {0, 1}, {R, N}, {1, 0, 0, 1}},
      {"the same one twice", {1, 2, 2, 1}, {N, N, R, R}, {2, 0, 0, 2}},
      {"swapped, then again", {2, 1, 1, 2}, {N, L, R, R}, {1, 1, 0, 2}},
      {"a gap filled late", {1, 4, 2}, {N, N, L}, {2, 1, 1, 0}},
      {"a gap left", {1, 5}, {N, N}, {2, 0, 3, 0}},
      {"the first ones lost", {3}, {N}, {1, 0, 2, 0}},
      {"late at the window's edge", {W, 1}, {N, L}, {1, 1, W - 2, 0}},
      {"too old to tell", {W + 1, 1}, {N, R}, {1, 0, W, 1}},
      {"a jump past the window forgets it", {1, 2 * W, 2 * W - 1, 2 * W}, {N, N, L, R}, {2, 1, 2 * W - 3, 1}},
      {"replayed long after", {1, 2, 3, 4, 5, 6, 7, 8, 2}, {N, N, N, N, N, N, N, N, R}, {8, 0, 0, 1}},
  };
  for (auto const& c : cases) {
    // A fresh window expects 1 first, so a lone 3 already counts two lost.
    ReplayWindow window;
    std::vector<Verdict> verdicts;
    for (auto counter : c.counters) verdicts.push_back(window.admit(counter));
    EXPECT_EQ(verdicts, c.verdicts) << c.name;
    auto const& got = window.counts();
    EXPECT_EQ(got.good, c.counts.good) << c.name;
    EXPECT_EQ(got.late, c.counts.late) << c.name;
    EXPECT_EQ(got.lost, c.counts.lost) << c.name;
    EXPECT_EQ(got.replayed, c.counts.replayed) << c.name;
  }
}

TEST(ReplayWindowTest, ANewConnectionCountsAfreshAndKeepsTheCounts) {
  ReplayWindow window;
  for (std::uint32_t n = 1; n <= 1000; ++n) ASSERT_EQ(window.admit(n), Verdict::newest);
  window.restart();
  // Without the restart these would be far too old.
  EXPECT_EQ(window.admit(1), Verdict::newest);
  EXPECT_EQ(window.admit(2), Verdict::newest);
  // The restart forgets only the old connection's counters; repeats within the new one are still
  // refused.
  EXPECT_EQ(window.admit(1), Verdict::replayed);
  // 1000 before the restart and two after it; the refused repeat adds nothing here.
  EXPECT_EQ(window.counts().good, 1002u);
  EXPECT_EQ(window.counts().replayed, 1u);
}

}  // namespace
}  // namespace talvoro::liveroom
