#include "hangout/rtc_room.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "tests/support/captured_log.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;

// A clock that moves only by the shut-down's own sleeps; `onSleep` runs
// after each of them.
struct FakeTime {
  std::chrono::steady_clock::time_point now{};
  std::vector<std::chrono::milliseconds> sleeps;
  std::function<void()> onSleep = [] {};

  RtcRoom::Timing timing() {
    return {[this] { return now; },
            [this](std::chrono::milliseconds pause) {
              now += pause;
              sleeps.push_back(pause);
              onSleep();
            }};
  }
};

TEST(RtcRoomShutdown, WaitsForClosingRoomsAndWarnsWhenOneOutlastsTheWait) {
  struct Case {
    char const* name;
    bool started;
    int closing;
    int endsAfterSleeps;  // the closing rooms end after this many sleeps; -1: never
    std::size_t sleeps;
    bool warns;
  };
  Case const cases[] = {
      {"never started", false, 1, -1, 0, false},
      {"nothing closing", true, 0, -1, 0, false},
      {"a room closes in time", true, 1, 3, 3, false},
      {"a room never closes", true, 2, -1, 40, true},
  };
  for (auto const& c : cases) {
    if (c.started) RtcRoom::startSdk();
    for (int i = 0; i < c.closing; ++i) RtcRoom::closingBegan();
    FakeTime time;
    int sleeps = 0;
    time.onSleep = [&] {
      if (++sleeps == c.endsAfterSleeps)
        while (RtcRoom::roomsClosing() > 0) RtcRoom::closingEnded();
    };
    testing::CapturedLog log;
    RtcRoom::shutdownSdk(time.timing());
    EXPECT_EQ(time.sleeps.size(), c.sleeps) << c.name;
    for (auto pause : time.sleeps) EXPECT_EQ(pause, 50ms) << c.name;
    EXPECT_EQ(log.contains("[warning] hangout: a room is still closing, so the live room isn't shut down"), c.warns)
        << c.name << ": " << log.text();
    EXPECT_FALSE(RtcRoom::sdkStarted()) << c.name;
    while (RtcRoom::roomsClosing() > 0) RtcRoom::closingEnded();
  }
}

}  // namespace
}  // namespace talvoro::hangout
