// The sender's bitrate against scripted path reports: down fast when a queue
// builds or much is lost, up slowly when clear, never past the ceiling or
// below the floor, unmoved by chance loss.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

#include "platform/liveroom/rate_control.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct Timed {
  milliseconds at;
  PathReport report;
};

// Reports every 100 ms from `from` to `to`, all alike.
std::vector<Timed> every100(milliseconds from, milliseconds to, PathReport report) {
  std::vector<Timed> out;
  for (auto at = from; at < to; at += 100ms) out.push_back({at, report});
  return out;
}

std::vector<Timed> operator+(std::vector<Timed> a, std::vector<Timed> const& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The bitrate after each report.
std::vector<int> run(RateController& controller, std::vector<Timed> const& script) {
  auto const start = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<int> out;
  for (auto const& step : script) out.push_back(controller.report(step.report, start + step.at));
  return out;
}

PathReport const kClear{0.0, 5ms};
PathReport const kQueue{0.0, 80ms};
PathReport const kChoked{0.0, 400ms};
PathReport const kMidway{0.0, 40ms};
PathReport const kChanceLoss{0.02, 10ms};
PathReport const kHeavyLoss{0.15, 10ms};

TEST(RateControlTest, TheBitrateFollowsThePathsReports) {
  struct Case {
    char const* name;
    std::vector<Timed> script;
    int last;           // the bitrate after the last report
    int lowest = 0;     // none lower on the way
    int highest = 0;    // none higher on the way
  };
  std::vector<Case> const cases = {
      {"a clear path climbs from the start to the ceiling within seconds", every100(0ms, 5s, kClear), 128000,
       RateController::kStart, 128000},
      {"a queue cuts by a quarter", {{0ms, kQueue}}, 24000, 24000, 24000},
      {"two cuts are a quarter second apart at least", every100(0ms, 300ms, kQueue), 24000, 24000, 24000},
      {"a long queue cuts down to the floor and no further", every100(0ms, 10s, kQueue), RateController::kFloor,
       RateController::kFloor, 24000},
      {"a choked path halves", {{0ms, kChoked}}, 16000, 16000, 16000},
      // A queue going from 300 ms down by 50 ms a report: the first cut is
      // working, a second would undershoot.
      {"a draining queue is not cut again",
       {{0ms, {0, 300ms}}, {300ms, {0, 250ms}}, {600ms, {0, 200ms}}, {900ms, {0, 150ms}}, {1200ms, {0, 100ms}}},
       16000, 16000, 16000},
      {"a queue that stops draining is cut again",
       {{0ms, {0, 90ms}}, {300ms, {0, 80ms}}, {600ms, {0, 80ms}}}, 18000, 18000, 24000},
      {"heavy loss cuts", {{0ms, kHeavyLoss}}, 24000, 24000, 24000},
      // Two in a hundred lost at random: a fifth of a second now and then
      // shows one or two lost of twenty.
      {"a report of chance loss now and then does not cut",
       every100(0ms, 1s, kChanceLoss) + std::vector<Timed>{{1s, {0.10, 10ms}}} + every100(1100ms, 2s, kChanceLoss) +
           std::vector<Timed>{{2s, {0.10, 10ms}}} + every100(2100ms, 5s, kChanceLoss),
       128000, RateController::kStart, 128000},
      {"chance loss does not cut", every100(0ms, 3s, kChanceLoss), 128000, RateController::kStart, 128000},
      {"a queue between clear and congested holds", every100(0ms, 3s, kMidway), RateController::kStart,
       RateController::kStart, RateController::kStart},
      // Climbed to the ceiling, cut once to 96000, then clear: nothing for
      // three seconds, then at most 8 % and 1000 a second.
      {"after a cut, slowly up",
       every100(0ms, 5s, kClear) + std::vector<Timed>{{5s, kQueue}} + every100(5100ms, 8s, kClear), 96000,
       RateController::kStart, 128000},
      {"after a cut, up again a step a second",
       every100(0ms, 5s, kClear) + std::vector<Timed>{{5s, kQueue}} + every100(5100ms, 9s, kClear), 104680,
       RateController::kStart, 128000},
  };
  for (auto const& c : cases) {
    RateController controller;
    auto const rates = run(controller, c.script);
    ASSERT_FALSE(rates.empty()) << c.name;
    EXPECT_EQ(rates.back(), c.last) << c.name;
    auto const [low, high] = std::minmax_element(rates.begin(), rates.end());
    EXPECT_GE(*low, c.lowest) << c.name;
    EXPECT_LE(*high, c.highest) << c.name;
  }
}

TEST(RateControlTest, TheLossIsARunningMeanOfTheReports) {
  RateController controller;
  run(controller, every100(0ms, 3s, kChanceLoss) + std::vector<Timed>{{3s, {0.10, 10ms}}});
  EXPECT_NEAR(controller.loss(), 0.036, 0.001) << "one report of a tenth lost moves it a fifth of the way";
}

TEST(RateControlTest, ACeilingBelowTheStartIsKept) {
  RateController controller(24000);
  EXPECT_EQ(controller.bitrate(), 24000);
  EXPECT_EQ(run(controller, every100(0ms, 5s, kClear)).back(), 24000);
}

TEST(RateControlTest, LowBitratesShareADatagramBetweenTwoFrames) {
  EXPECT_EQ(framesPerDatagram(16000), 2);
  EXPECT_EQ(framesPerDatagram(95999), 2);
  EXPECT_EQ(framesPerDatagram(96000), 1);
  EXPECT_EQ(framesPerDatagram(128000), 1);
}

TEST(PathMeterTest, ReportsTellTheLossAndTheQueueSinceTheLastReport) {
  auto const start = std::chrono::steady_clock::time_point{} + 1h;
  PathMeter meter;
  EXPECT_FALSE(meter.report()) << "nothing came";
  // A steady path whose sender's clock is far from ours.
  for (std::uint32_t n = 0; n < 100; ++n) meter.arrived(n, 900000000u + n * 10, start + milliseconds(n * 10 + 4));
  auto steady = meter.report();
  ASSERT_TRUE(steady);
  EXPECT_EQ(steady->loss, 0.0);
  EXPECT_EQ(steady->queueing, 0ms);
  // One in ten lost and each later one 5 ms more held up.
  std::uint32_t const from = 100;
  int held = 0;
  for (std::uint32_t n = from; n < from + 100; ++n) {
    if (n % 10 == 0) continue;
    held += 5;
    meter.arrived(n, 900000000u + n * 10, start + milliseconds(n * 10 + 4 + held));
  }
  auto queued = meter.report();
  ASSERT_TRUE(queued);
  EXPECT_NEAR(queued->loss, 0.1, 0.001);
  EXPECT_NEAR(static_cast<double>(queued->queueing.count()), 225.0, 5.0);
  // The sender's clock wraps.
  PathMeter wraps;
  for (std::uint32_t n = 0; n < 50; ++n) wraps.arrived(n, 0xffffff00u + n * 10, start + milliseconds(n * 10));
  EXPECT_EQ(wraps.report()->queueing, 0ms);
}

TEST(PathMeterTest, TheQueueIsCountedFromTheShortestDelayOfTheLastTenSeconds) {
  // A path 80 ms long for 3 s, then 20 ms long (a shorter route) for 12 s:
  // the shorter route's frames queue for nothing; once the long stretch
  // is out of the window the long delay counts from the shorter one, and
  // after 10 s the 20 ms route is itself the shortest seen.
  struct Case {
    char const* name;
    int reportAtS;  // the report covers the second before this one
    int queueingMs;
  };
  std::vector<Case> const cases = {
      {"the long route alone: its own shortest", 3, 0},
      {"the short route: shorter than anything before", 4, 0},
      {"the long route back within the window: held 60 ms", 9, 60},
      {"ten seconds after the short route went: the long one is the shortest again", 20, 0},
  };
  auto const start = std::chrono::steady_clock::time_point{} + 1h;
  // Frame n is sent at n * 10 ms; frames 300..399 take the short route.
  auto delayOf = [](int n) { return n >= 300 && n < 400 ? 20 : 80; };
  for (auto const& c : cases) {
    PathMeter meter;
    for (int n = 0; n < c.reportAtS * 100; ++n) {
      if (n == (c.reportAtS - 1) * 100) (void)meter.report();  // what came before the last second
      meter.arrived(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(n * 10),
                    start + milliseconds(n * 10 + delayOf(n)));
    }
    auto const report = meter.report();
    ASSERT_TRUE(report) << c.name;
    EXPECT_EQ(report->queueing.count(), c.queueingMs) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::liveroom
