// A clock that moves only when a test moves it, and that runs the client's
// watchdog to rest after each move, so tests never sleep for real time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "realtime/centrifuge_client.h"

namespace talvoro::testing {

class ManualClock {
 public:
  using TimePoint = realtime::ClientTiming::TimePoint;

  TimePoint now() const {
    std::lock_guard guard(lock);
    return current;
  }

  // The client's timing on this clock.
  realtime::ClientTiming timing() {
    realtime::ClientTiming t;
    t.now = [this] { return now(); };
    t.waitUntil = [this](std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                         std::function<bool()> const& woken) { waitUntil(held, wake, deadline, woken); };
    return t;
  }

  // Moves time on and returns once every watchdog has seen the new time and
  // is asleep again (or five seconds have passed, which fails the caller's
  // next check).
  void advance(std::chrono::milliseconds by) {
    std::vector<std::pair<std::condition_variable*, std::mutex*>> toWake;
    {
      std::lock_guard guard(lock);
      current += by;
      for (auto& [wake, sleeper] : sleepers) {
        sleeper.dirty = true;
        toWake.emplace_back(wake, sleeper.mutex);
      }
    }
    // Notified under the sleeper's own lock, so the wake-up cannot fall
    // between its check of the time and its wait.
    for (auto [wake, mutex] : toWake) {
      std::lock_guard held(*mutex);
      wake->notify_all();
    }
    settle();
  }

  // Waits until every watchdog is asleep with the current time seen.
  bool settle() {
    std::unique_lock guard(lock);
    return rested.wait_for(guard, std::chrono::seconds(5), [this] {
      for (auto const& [wake, sleeper] : sleepers)
        if (!sleeper.asleep || sleeper.dirty) return false;
      return true;
    });
  }

 private:
  struct Sleeper {
    std::mutex* mutex = nullptr;
    bool asleep = false;
    bool dirty = false;
  };

  void waitUntil(std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) {
    for (;;) {
      if (woken()) {
        // Woken by the client (possibly to stop): it registers again when
        // it next sleeps.
        std::lock_guard guard(lock);
        sleepers.erase(&wake);
        rested.notify_all();
        return;
      }
      {
        std::lock_guard guard(lock);
        auto& sleeper = sleepers[&wake];
        sleeper.mutex = held.mutex();
        if (current >= deadline) {
          sleeper.asleep = false;
          return;
        }
        sleeper.asleep = true;
        sleeper.dirty = false;
        rested.notify_all();
      }
      wake.wait(held);
      std::lock_guard guard(lock);
      if (auto it = sleepers.find(&wake); it != sleepers.end()) it->second.asleep = false;
    }
  }

  mutable std::mutex lock;
  std::condition_variable rested;
  TimePoint current = std::chrono::steady_clock::now();
  std::map<std::condition_variable*, Sleeper> sleepers;
};

}  // namespace talvoro::testing
