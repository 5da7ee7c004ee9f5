// Waits on the test's thread, really, for what another thread or process
// makes true, where there is no clock for the test to move.
#pragma once

#include <chrono>
#include <thread>

namespace talvoro::testing {

// Polls `done` every few milliseconds; false once `limit` has passed first.
template <typename Done>
bool waitUntil(Done const& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace talvoro::testing
