// The time source tests lend views: its timers come due only when the test
// moves time on, and both its clocks stand still until then. The wall clock
// starts at a fixed moment, so an age reads the same on any day the tests
// run; the service fixture lends the local service the same clock.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "base/timer.h"

namespace talvoro::testing {

class ManualTime final : public TimeSource {
 public:
  // Where the wall clock starts unless a test names another moment: the
  // moment the local service's demo dates are written as of, so they read
  // as written.
  static constexpr WallTime kWallStart{std::chrono::sys_days{std::chrono::year{2026} / 12 / 15} +
                                       std::chrono::hours(12)};

  explicit ManualTime(WallTime wallStart = kWallStart) : wallStart(wallStart) {}
  ManualTime(ManualTime const&) = delete;
  ManualTime& operator=(ManualTime const&) = delete;

  // Read by the local service's threads too.
  WallTime now() const override { return wallStart + movedSoFar(); }

  std::chrono::steady_clock::time_point steady() const override { return start + movedSoFar(); }

  std::unique_ptr<Ticker> ticker(std::function<void()> fire) override {
    return std::make_unique<ManualTicker>(*this, std::move(fire));
  }

  // Moves time on by `span`, calling every timer that comes due on the way
  // in the order they come due (a repeating one as often as it fits); a
  // timer started or stopped by another's call counts from its own moment.
  void advance(std::chrono::milliseconds span) {
    auto const end = elapsed + span;
    for (;;) {
      auto const next = std::min_element(running.begin(), running.end(),
                                         [](auto const& a, auto const& b) { return a.second->due < b.second->due; });
      if (next == running.end() || next->second->due > end) break;
      ManualTicker* const due = next->second;
      moveBy(due->due - elapsed);
      elapsed = due->due;
      if (due->once) {
        running.erase(next);
      } else {
        due->due += std::max(due->interval, std::chrono::milliseconds(1));
      }
      auto const call = due->fire;  // the call may destroy or restart any timer, this one too
      call();
    }
    moveBy(end - elapsed);
    elapsed = end;
  }

  // How many timers are running now.
  std::size_t runningTimers() const { return running.size(); }

 private:
  std::chrono::microseconds movedSoFar() const { return std::chrono::microseconds(moved.load()); }
  void moveBy(std::chrono::microseconds span) { moved += span.count(); }

  struct ManualTicker final : Ticker {
    ManualTicker(ManualTime& time, std::function<void()> fire) : time(time), fire(std::move(fire)) {}
    ~ManualTicker() override { stop(); }
    void start(std::chrono::milliseconds every, bool once) override {
      interval = every;
      this->once = once;
      due = time.elapsed + every;
      time.running[id] = this;
    }
    void stop() override { time.running.erase(id); }
    bool running() const override { return time.running.count(id) != 0; }

    ManualTime& time;
    std::function<void()> fire;
    std::uint64_t const id = ++time.lastId;
    std::chrono::milliseconds interval{0};
    std::chrono::milliseconds due{0};
    bool once = false;
  };

  WallTime const wallStart;
  std::chrono::steady_clock::time_point const start = std::chrono::steady_clock::now();
  std::chrono::milliseconds elapsed{0};
  std::atomic<std::chrono::microseconds::rep> moved{0};
  std::uint64_t lastId = 0;
  // By start order, so timers due together fire in the order they began.
  std::map<std::uint64_t, ManualTicker*> running;
};

}  // namespace talvoro::testing
