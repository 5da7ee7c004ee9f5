// The GUI thread of a test without a toolkit whose hangouts use loopback
// rooms: the rooms' deliveries and the queued GUI tasks, in turn.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/liveroom/loopback.h"
#include "tests/support/ui_queue.h"

namespace talvoro::testing {

// Runs both until `done` (which may also wait on the rooms' own threads)
// holds or 10 s have passed; whether it held.
inline bool settleLoopbackUntil(UiQueue& queue, std::function<bool()> const& done) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    liveroom::Loopback::drain();
    queue.drain();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

}  // namespace talvoro::testing
