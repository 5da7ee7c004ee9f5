/*
 * Slides a bitset along with the highest counter taken, so that one shift and one bit test tell a
 * new datagram from a late one or a replay.
 */
#include "platform/liveroom/replay_window.h"

namespace talvoro::liveroom {

ReplayWindow::Verdict ReplayWindow::admit(std::uint32_t counter) {
  if (counter > highest) {
    std::uint32_t const ahead = counter - highest;
    if (ahead >= kWidth) seen.reset();
    else seen <<= ahead;
    seen.set(0);
    // Going from 5 to 8 adds 2, for 6 and 7.
    tally.lost += ahead - 1;
    highest = counter;
    ++tally.good;
    return Verdict::newest;
  }
  std::uint32_t const behind = highest - counter;
  if (behind >= kWidth || seen.test(behind)) {
    ++tally.replayed;
    return Verdict::replayed;
  }
  seen.set(behind);
  ++tally.late;
  if (tally.lost > 0) --tally.lost;
  return Verdict::late;
}

void ReplayWindow::restart() {
  highest = 0;
  seen.reset();
  seen.set(0);
}

}  // namespace talvoro::liveroom
