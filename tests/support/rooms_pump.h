// The GUI thread of a test whose hangouts use loopback rooms: the rooms'
// deliveries run with the toolkit's events and the services' answers.
#pragma once

#include <chrono>
#include <functional>

#include "platform/liveroom/loopback.h"
#include "tests/support/event_pump.h"

namespace talvoro::testing {

// Runs all three until `done` holds or the time is up; whether it held.
inline bool settleRoomsUntil(UiQueue& queue, std::function<bool()> const& done,
                             std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto const end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    liveroom::Loopback::drain();
    settle(queue, std::chrono::milliseconds(5));
    if (done()) return true;
  }
  return false;
}

}  // namespace talvoro::testing
