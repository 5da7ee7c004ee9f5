// The uploader's sense of time: now, sleeps and waits on a condition, behind
// one interface so tests run minutes of retries and processing in moments.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace talvoro::upload {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() = 0;
  virtual void sleepFor(std::chrono::milliseconds pause) = 0;
  // Waits on `changed` (with `lock` held) until `ready` holds or `pause` has
  // passed on this clock; answers `ready()`.
  virtual bool waitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                       std::chrono::milliseconds pause, std::function<bool()> const& ready) = 0;
};

// The steady clock of the machine.
Clock& steadyClock();

}  // namespace talvoro::upload
