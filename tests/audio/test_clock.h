// A clock for the uploader's tests: its time moves only by the sleeps and
// waits it is asked for, and a wait lasts a `scale`-th of its length in real
// time (so a signal from another thread can still end it early).
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

#include "audio/upload_clock.h"

namespace talvoro::testing {

class TestClock final : public upload::Clock {
 public:
  explicit TestClock(int scale = 1000) : scale(scale) {}

  TimePoint now() override {
    std::lock_guard lock(mutex);
    return current;
  }

  void advance(std::chrono::milliseconds by) {
    std::lock_guard lock(mutex);
    current += by;
  }

  void sleepFor(std::chrono::milliseconds pause) override {
    std::lock_guard lock(mutex);
    current += pause;
    sleeps.push_back(pause);
  }

  bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed, std::chrono::milliseconds pause,
               std::function<bool()> const& ready) override {
    auto const start = std::chrono::steady_clock::now();
    // At least a couple of real milliseconds, so another thread can answer.
    auto const real = std::min<std::chrono::microseconds>(pause, std::max<std::chrono::microseconds>(pause / scale, std::chrono::milliseconds(2)));
    bool const done = changed.wait_for(lock, real, ready);
    auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::lock_guard guard(mutex);
    current += done ? std::min<std::chrono::milliseconds>(pause, took * scale) : pause;
    waits.push_back(pause);
    return done;
  }

  std::vector<std::chrono::milliseconds> sleepsSoFar() {
    std::lock_guard lock(mutex);
    return sleeps;
  }

 private:
  int const scale;
  std::mutex mutex;
  TimePoint current{std::chrono::hours(1)};
  std::vector<std::chrono::milliseconds> sleeps;
  std::vector<std::chrono::milliseconds> waits;
};

}  // namespace talvoro::testing
