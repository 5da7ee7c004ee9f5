// Time on the GUI thread: the wall clock and timers, from one source that
// the application context lends every view (`ctx.time`). The program's
// source is the toolkit's (kit/wx_time.h); tests lend a manual one
// (tests/support/manual_time.h) and move it on, so a test never waits for a
// timer to come due.
//
//   class TickerView {
//     TickerView(AppContext& ctx) : poll(ctx.time, [this] { load(); }) {}
//     void shown() { poll.start(std::chrono::seconds(10)); }  // repeats
//     void done() { poll.stop(); }
//     Timer poll;  // stops when the view goes
//   };
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

namespace talvoro {

// Microseconds since 1970 by the wall clock, as the rows' ages count them.
using WallTime = std::chrono::sys_time<std::chrono::microseconds>;

class TimeSource {
 public:
  // What a Timer runs on. Destroying it stops it.
  class Ticker {
   public:
    virtual ~Ticker() = default;
    // Restarts: the first call comes `interval` from now.
    virtual void start(std::chrono::milliseconds interval, bool once) = 0;
    virtual void stop() = 0;
    virtual bool running() const = 0;
  };

  virtual ~TimeSource() = default;
  virtual WallTime now() const = 0;
  // For spans measured on the GUI thread (how long since a notice was told):
  // it never jumps when the wall clock is set.
  virtual std::chrono::steady_clock::time_point steady() const { return std::chrono::steady_clock::now(); }
  // A stopped ticker that calls `fire` on the GUI thread each time it is due.
  virtual std::unique_ptr<Ticker> ticker(std::function<void()> fire) = 0;
};

// A GUI-thread timer; it stops when it goes, so its owner never stops it by
// hand on the way out.
class Timer {
 public:
  Timer(TimeSource& source, std::function<void()> fire) : ticker(source.ticker(std::move(fire))) {}
  Timer(Timer const&) = delete;
  Timer& operator=(Timer const&) = delete;

  // Calls every `interval` until stopped; restarts one already running.
  void start(std::chrono::milliseconds interval) { begin(interval, false); }
  // Calls once, `delay` from now; restarts one already running.
  void startOnce(std::chrono::milliseconds delay) { begin(delay, true); }
  void stop() { ticker->stop(); }
  bool running() const { return ticker->running(); }
  // The last interval or delay it was started with.
  std::chrono::milliseconds interval() const { return period; }

 private:
  void begin(std::chrono::milliseconds interval, bool once) {
    period = interval;
    ticker->start(interval, once);
  }

  std::unique_ptr<TimeSource::Ticker> ticker;
  std::chrono::milliseconds period{0};
};

}  // namespace talvoro
