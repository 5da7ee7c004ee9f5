// The GUI thread of a test: the toolkit's events and the services' answers
// (posted to the test's queue in place of the GUI thread) run together, so a
// request a window sends is answered and the answer shown.
#pragma once

#include <chrono>
#include <functional>

#include "tests/kit/gui_app.h"
#include "tests/support/ui_queue.h"

namespace talvoro::testing {

// Runs both for a while.
inline void settle(UiQueue& queue, std::chrono::milliseconds span = std::chrono::milliseconds(60)) {
  auto const until = std::chrono::steady_clock::now() + span;
  do {
    queue.drain();
    kit::testing::pump(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
}

// Runs both until `done` holds or the time is up; whether it holds.
inline bool settleUntil(UiQueue& queue, std::function<bool()> const& done,
                        std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    settle(queue, std::chrono::milliseconds(5));
  }
  return done();
}

}  // namespace talvoro::testing
