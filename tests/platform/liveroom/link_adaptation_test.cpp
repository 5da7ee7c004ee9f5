// The link's adaptation in numbers: the rate on the wire a report is set
// against, and a listener's path report as it goes on the wire.
#include "platform/liveroom/link_adaptation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace talvoro::liveroom::detail {
namespace {

using namespace std::chrono_literals;
using TimePoint = std::chrono::steady_clock::time_point;

TEST(LinkAdaptationTest, TheRateSentSinceTheLastReport) {
  TimePoint const t0{10s};
  struct Case {
    char const* name;
    std::uint64_t bytes;
    std::optional<TimePoint> since;
    TimePoint at;
    int rate;
  };
  std::vector<Case> const cases = {
      {"a second of 16 kB", 16000, t0, t0 + 1s, 128000},
      {"200 ms", 2000, t0, t0 + 200ms, 80000},
      {"nothing sent yet", 5000, std::nullopt, t0 + 1s, 0},
      // A report in the same instant as the first datagram: no rate yet,
      // rather than a division by nothing.
      {"no time gone by", 5000, t0, t0, 0},
      {"a clock that went back", 5000, t0, t0 - 1ms, 0},
      // Under a millisecond counts as one.
      {"half a millisecond", 100, t0, t0 + 500us, 800000},
      // A host that reports in quick succession after a burst must not
      // overflow the rate.
      {"held within 2^30", 1u << 30, t0, t0 + 1ms, 1 << 30},
  };
  for (auto const& c : cases) EXPECT_EQ(sentRate(c.bytes, c.since, c.at), c.rate) << c.name;
}

TEST(LinkAdaptationTest, AReportOnTheWireRoundsItsLossAndHoldsItsQueueingInItsField) {
  struct Case {
    char const* name;
    PathReport path;
    std::uint8_t loss;
    std::uint16_t queueingMs;
  };
  std::vector<Case> const cases = {
      {"clear", {0.0, 0ms}, 0, 0},
      {"all lost", {1.0, 40ms}, 255, 40},
      {"a tenth, rounded", {0.1, 5ms}, 26, 5},
      {"a queue past the field", {0.0, 70s}, 0, 65535},
  };
  for (auto const& c : cases) {
    auto const report = reportOf("ada", "TR_1", c.path);
    EXPECT_EQ(report.identity, "ada") << c.name;
    EXPECT_EQ(report.sid, "TR_1") << c.name;
    EXPECT_EQ(report.loss, c.loss) << c.name;
    EXPECT_EQ(report.queueingMs, c.queueingMs) << c.name;
    // And back as the sender's controller reads it.
    EXPECT_NEAR(pathOf(report).loss, c.path.loss, 0.5 / 255.0 + 1e-9) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::liveroom::detail
