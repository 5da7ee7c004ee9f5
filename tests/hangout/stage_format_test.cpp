// The channel report: stereo at the first difference, mono after ten loud
// seconds, never for silence.
#include "hangout/stage_format.h"

#include <gtest/gtest.h>

#include <cmath>


namespace talvoro::hangout {
namespace {

// Each scope starts a fresh report, because the loud time counted and the verdict given carry over
// between calls.
TEST(ChannelReportTest, StereoAtTheFirstDifferenceMonoAfterTenLoudSecondsNeverForSilence) {
  std::vector<float> const equal(2 * 48000, 0.5f);
  std::vector<float> const silent(2 * 48000, 0.0f);
  {
    ChannelReport report;
    for (int s = 0; s < 9; ++s) EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
    std::vector<float> differs = equal;
    // Sample 201 is the right channel of frame 100, so one frame in 48000 differs.
    differs[2 * 100 + 1] = 0.4f;
    EXPECT_EQ(report.examine(differs.data(), 48000), "stereo");
    EXPECT_EQ(report.examine(differs.data(), 48000), std::nullopt);  // once
  }
  {
    ChannelReport report;
    for (int s = 0; s < 9; ++s) EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
    EXPECT_EQ(report.examine(silent.data(), 48000), std::nullopt);
    // Nine loud seconds are 432000 frames and the silent one adds none; 47999 more make 479999,
    // one short of ten seconds.
    EXPECT_EQ(report.examine(equal.data(), 47999), std::nullopt);
    EXPECT_EQ(report.examine(equal.data(), 1), "mono, as far as 10 s of sound show");
    EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
  }
  {
    ChannelReport report;
    // Twenty seconds, so that silence wrongly counted would reach the ten-second mark.
    for (int s = 0; s < 20; ++s) EXPECT_EQ(report.examine(silent.data(), 48000), std::nullopt);
  }
}

}  // namespace
}  // namespace talvoro::hangout
