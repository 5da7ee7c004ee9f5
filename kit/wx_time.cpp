/*
 * Reads the wall clock in whole microseconds and makes tickers on top of wxTimer, whose firings go
 * straight to the function each ticker was given.
 */
#include "kit/wx_time.h"

#include <wx/timer.h>

namespace kit {

namespace {

// A timer with no owner window: it calls its function itself.
class WxTicker final : public talvoro::TimeSource::Ticker, private wxTimer {
 public:
  explicit WxTicker(std::function<void()> fire) : fire(std::move(fire)) {}
  ~WxTicker() override { wxTimer::Stop(); }

  void start(std::chrono::milliseconds interval, bool once) override {
    // wxTimer takes its interval as an int of milliseconds.
    wxTimer::Start(static_cast<int>(interval.count()), once ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
  }
  void stop() override { wxTimer::Stop(); }
  bool running() const override { return wxTimer::IsRunning(); }

 private:
  // Overriding this replaces wxTimer's default of sending an event to an owner.
  void Notify() override { fire(); }

  std::function<void()> fire;
};

}  // namespace

talvoro::WallTime WxTime::now() const {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

std::unique_ptr<talvoro::TimeSource::Ticker> WxTime::ticker(std::function<void()> fire) {
  return std::make_unique<WxTicker>(std::move(fire));
}

// Every caller shares one object, built on the first call.
talvoro::TimeSource& toolkitTime() {
  static WxTime time;
  return time;
}

}  // namespace kit
