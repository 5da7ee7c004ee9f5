// Waits for the session manager's keychain writes, which are made on its
// workers and tell nobody when they are done.
#pragma once

#include <chrono>
#include <thread>

#include "auth/auth_manager.h"
#include "tests/support/ui_queue.h"

namespace talvoro::testing {

// Runs the GUI queue meanwhile; false when the writes were not made within
// ten seconds.
inline bool keychainSettled(auth::AuthManager const& manager, UiQueue& queue) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!manager.keychainSettled() && std::chrono::steady_clock::now() < until) {
    queue.drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return manager.keychainSettled();
}

}  // namespace talvoro::testing
