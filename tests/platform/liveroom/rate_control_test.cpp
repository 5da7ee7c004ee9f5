// The sender's rate against scripted path reports: down fast when a queue
// builds or much is lost, up slowly when clear, never past the ceiling or
// below the floor nor far past what it was seen to send, unmoved by chance
// loss. And what a rate on the wire buys once the datagrams' headers are
// paid.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "platform/liveroom/rate_control.h"

namespace talvoro::liveroom {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

// What the sender sends on the wire at a rate: all of it, as a voice that
// never pauses does, unless a case says.
using Sends = std::function<int(int rate)>;

struct Timed {
  milliseconds at;
  PathReport report;
};

RateBounds const kBounds{16000, 32000, 128000};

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

// The rate after each report; `sends` from the report at `sendsFrom` on.
std::vector<int> run(RateController& controller, std::vector<Timed> const& script, Sends const& sends = {},
                     milliseconds sendsFrom = 0ms) {
  auto const start = std::chrono::steady_clock::time_point{} + 1h;
  std::vector<int> out;
  for (auto const& step : script) {
    int const rate = controller.bitrate();
    int const sent = sends && step.at >= sendsFrom ? sends(rate) : rate;
    out.push_back(controller.report(step.report, sent, start + step.at));
  }
  return out;
}

PathReport const kClear{0.0, 5ms};
PathReport const kQueue{0.0, 80ms};
PathReport const kChoked{0.0, 400ms};
PathReport const kMidway{0.0, 30ms};
PathReport const kChanceLoss{0.02, 10ms};
PathReport const kHeavyLoss{0.15, 10ms};

TEST(RateControlTest, TheBitrateFollowsThePathsReports) {
  struct Case {
    char const* name;
    std::vector<Timed> script;
    int last;           // the bitrate after the last report
    int lowest = 0;     // none lower on the way
    int highest = 0;    // none higher on the way
    Sends sends = {};   // what goes on the wire at a rate; all of it when none
    milliseconds sendsFrom = 0ms;
  };
  std::vector<Case> const cases = {
      {"a clear path climbs from the start to the ceiling within seconds", every100(0ms, 5s, kClear), 128000,
       kBounds.start, 128000},
      {"a queue cuts by a quarter", {{0ms, kQueue}}, 24000, 24000, 24000},
      {"two cuts are a quarter second apart at least", every100(0ms, 300ms, kQueue), 24000, 24000, 24000},
      {"a long queue cuts down to the floor and no further", every100(0ms, 10s, kQueue), kBounds.floor,
       kBounds.floor, 24000},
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
       128000, kBounds.start, 128000},
      {"chance loss does not cut", every100(0ms, 3s, kChanceLoss), 128000, kBounds.start, 128000},
      {"a queue between clear and congested holds", every100(0ms, 3s, kMidway), kBounds.start,
       kBounds.start, kBounds.start},
      // Climbed to the ceiling, cut once to 96000, then clear: nothing for
      // three seconds, then at most 8 % and 1000 a second.
      {"after a cut, slowly up",
       every100(0ms, 5s, kClear) + std::vector<Timed>{{5s, kQueue}} + every100(5100ms, 8s, kClear), 96000,
       kBounds.start, 128000},
      {"after a cut, up again a step a second",
       every100(0ms, 5s, kClear) + std::vector<Timed>{{5s, kQueue}} + every100(5100ms, 9s, kClear), 104680,
       kBounds.start, 128000},
      // A sparse voice: its headers (20 kb/s) and a tenth of the rate.
      // The fast start must not climb to a rate the path never carried,
      // to be paid for all at once when the voice gets louder.
      {"a quiet sender climbs to half again what it sends, no further", every100(0ms, 10s, kClear), 35294,
       kBounds.start, 35294, [](int rate) { return 20000 + rate / 10; }},
      {"what the path carried before a cut no longer counts after it",
       every100(0ms, 5s, kClear) + std::vector<Timed>{{5s, kQueue}} + every100(5100ms, 12s, kClear), 96000,
       kBounds.start, 128000, [](int) { return 20000; }, 5s},
  };
  for (auto const& c : cases) {
    RateController controller(kBounds);
    auto const rates = run(controller, c.script, c.sends, c.sendsFrom);
    ASSERT_FALSE(rates.empty()) << c.name;
    EXPECT_EQ(rates.back(), c.last) << c.name;
    auto const [low, high] = std::minmax_element(rates.begin(), rates.end());
    EXPECT_GE(*low, c.lowest) << c.name;
    EXPECT_LE(*high, c.highest) << c.name;
  }
}

TEST(RateControlTest, TheLossIsARunningMeanOfTheReports) {
  RateController controller(kBounds);
  run(controller, every100(0ms, 3s, kChanceLoss) + std::vector<Timed>{{3s, {0.10, 10ms}}});
  EXPECT_NEAR(controller.loss(), 0.036, 0.001) << "one report of a tenth lost moves it a fifth of the way";
}

TEST(RateControlTest, ACeilingBelowTheStartIsKept) {
  RateController controller({16000, 32000, 24000});
  EXPECT_EQ(controller.bitrate(), 24000);
  EXPECT_EQ(run(controller, every100(0ms, 5s, kClear)).back(), 24000);
}

TEST(RateControlTest, ARateOnTheWireBuysTheAudioItsDatagramsLeave) {
  // 80 bytes a datagram beyond its frames: 32 kb/s at two frames a
  // datagram, 64 kb/s at one.
  struct Case {
    char const* name;
    int wire;
    int frames;
    int audio;
  };
  std::vector<Case> const cases = {
      {"the start", 64000, 2, 32000},
      {"below the floor the audio keeps to it", 40000, 2, 16000},
      {"just short of one frame a datagram", 159999, 2, 127999},
      {"one frame a datagram once that leaves 96 kb/s", 160000, 1, 96000},
      {"the ceiling", 250000, 1, 128000},
  };
  for (auto const& c : cases) {
    auto const share = shareOf(c.wire, 80, 128000);
    EXPECT_EQ(share.frames, c.frames) << c.name;
    EXPECT_EQ(share.audioBitrate, c.audio) << c.name;
  }
  // Between floor and ceiling the wire carries what was asked, one frame a
  // datagram or two: the rate the path sees does not jump where the
  // headers double.
  for (int wire = 50000; wire <= 190000; wire += 1000) {
    auto const share = shareOf(wire, 80, 128000);
    EXPECT_EQ(wireRateOf(share.audioBitrate, share.frames, 80), wire) << wire;
  }
  EXPECT_EQ(wireBounds(128000, 80).floor, 48000);
  EXPECT_EQ(wireBounds(128000, 80).start, 64000);
  EXPECT_EQ(wireBounds(128000, 80).ceiling, 192000);
  EXPECT_EQ(wireBounds(64000, 80).ceiling, 96000) << "below 96 kb/s always two frames a datagram";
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
