// The toolkit's timers as the program's windows use them, and the manual
// time tests lend windows in their place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/wx_time.h"
#include "tests/kit/gui_app.h"
#include "tests/support/manual_time.h"

namespace kit {
namespace {

using namespace std::chrono_literals;
using talvoro::Timer;

TEST(WxTimeTest, TimersFireOnceOrRepeatAndStopWhenTheyGo) {
  auto& time = toolkitTime();
  int once = 0;
  int repeated = 0;
  int dropped = 0;
  Timer single(time, [&] { ++once; });
  Timer repeating(time, [&] { ++repeated; });
  auto gone = std::make_unique<Timer>(time, [&] { ++dropped; });
  single.startOnce(10ms);
  repeating.start(10ms);
  gone->startOnce(10ms);
  EXPECT_TRUE(single.running());
  EXPECT_EQ(repeating.interval(), 10ms);
  gone.reset();
  ASSERT_TRUE(testing::pumpUntil([&] { return repeated >= 3; }));
  repeating.stop();
  int const stoppedAt = repeated;
  testing::pump(60ms);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(single.running());
  EXPECT_EQ(repeated, stoppedAt);
  EXPECT_EQ(dropped, 0);
  auto const now = time.now();
  EXPECT_LE(now, std::chrono::system_clock::now());
  EXPECT_GT(now, std::chrono::system_clock::now() - 1min);
}

TEST(ManualTimeTest, TimersComeDueInOrderOnlyAsTimeMovesOn) {
  talvoro::testing::ManualTime time;
  std::vector<std::string> calls;
  Timer every(time, [&] { calls.push_back("every"); });
  std::unique_ptr<Timer> later;
  Timer once(time, [&] {
    calls.push_back("once");
    later->startOnce(5ms);  // counts from the moment it is started
  });
  later = std::make_unique<Timer>(time, [&] {
    calls.push_back("later");
    later.reset();  // a timer may end itself
  });
  every.start(10ms);
  once.startOnce(10ms);

  auto const before = time.now();
  time.advance(9ms);
  EXPECT_TRUE(calls.empty());
  time.advance(1ms);  // both due: in the order they were started
  EXPECT_EQ(calls, (std::vector<std::string>{"every", "once"}));
  time.advance(15ms);
  EXPECT_EQ(calls, (std::vector<std::string>{"every", "once", "later", "every"}));
  EXPECT_EQ(later, nullptr);
  EXPECT_FALSE(once.running());
  every.stop();
  time.advance(1h);
  EXPECT_EQ(calls.size(), 4u);
  EXPECT_EQ(time.runningTimers(), 0u);
  EXPECT_GE(time.now() - before, 1h + 25ms);
}

}  // namespace
}  // namespace kit
