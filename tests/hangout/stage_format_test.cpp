// Remote frames to stage blocks: scaling, resampling without seams, channel
// cuts and changes, frames that carry nothing or a rate that is not
// positive, and the channel report.
#include "hangout/stage_format.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/liveroom/liveroom.h"
#include "tests/support/captured_log.h"

namespace talvoro::hangout {
namespace {

liveroom::AudioFrame frameOf(std::vector<std::int16_t> samples, int rate, int channels) {
  int const perChannel = static_cast<int>(samples.size()) / std::max(channels, 1);
  return liveroom::AudioFrame(std::move(samples), rate, channels, perChannel);
}

TEST(ToStageFormatTest, FramesBecomeFloatBlocksAtFortyEightKilohertz) {
  struct Case {
    char const* name;
    liveroom::AudioFrame frame;
    std::uint32_t channels;
    std::vector<float> block;
  };
  Case const cases[] = {
      {"48 kHz mono is only scaled", frameOf({16384, -32768, 0}, 48000, 1), 1, {0.5f, -1.0f, 0.0f}},
      {"stereo stays stereo", frameOf({16384, -16384}, 48000, 2), 2, {0.5f, -0.5f}},
      {"more than two channels keep the first two", frameOf({16384, 8192, 100, -16384, 0, 100}, 48000, 3), 2,
       {0.5f, 0.25f, -0.5f, 0.0f}},
      {"no channels count as one", frameOf({16384}, 48000, 0), 1, {0.5f}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    ToStageFormat convert;
    convert.convert(c.frame);
    EXPECT_EQ(convert.channels(), c.channels);
    EXPECT_EQ(std::vector<float>(convert.block(), convert.block() + convert.frames() * convert.channels()), c.block);
  }
}

TEST(ToStageFormatTest, TwentyFourKilohertzDoublesTheFramesWithoutASeam) {
  ToStageFormat convert;
  std::vector<float> joined;
  std::size_t in = 0;
  for (int f = 0; f < 10; ++f) {
    std::vector<std::int16_t> ramp(240);
    for (auto& s : ramp) s = static_cast<std::int16_t>(10 * in++);
    convert.convert(frameOf(ramp, 24000, 1));
    joined.insert(joined.end(), convert.block(), convert.block() + convert.frames());
  }
  EXPECT_NEAR(static_cast<double>(joined.size()), 4800.0, 2.0);
  // a ramp stays a ramp across frame boundaries: every step is half an input step
  for (std::size_t i = 1; i < joined.size(); ++i)
    ASSERT_NEAR(joined[i] - joined[i - 1], 5.0f / 32768.0f, 1e-6f) << i;
}

TEST(ToStageFormatTest, AChannelChangeRestartsThePosition) {
  ToStageFormat convert;
  convert.convert(frameOf(std::vector<std::int16_t>(241, 1000), 24000, 1));
  convert.convert(frameOf(std::vector<std::int16_t>(2 * 240, 2000), 24000, 2));
  EXPECT_EQ(convert.channels(), 2u);
  ASSERT_GT(convert.frames(), 0u);
  // the new channels start from the new frame's own first samples, not the mono ones
  EXPECT_FLOAT_EQ(convert.block()[0], 2000.0f / 32768.0f);
  EXPECT_EQ(convert.frames(), 478u);  // positions 0 .. 238.5 in half steps
}

TEST(ToStageFormatTest, EmptyFramesAndRatesThatAreNotPositiveGiveNothing) {
  testing::CapturedLog log;
  ToStageFormat convert("ana");
  for (auto const& frame : {frameOf({}, 24000, 1), frameOf({}, 48000, 2), frameOf({5, 5}, 0, 1),
                            frameOf({5, 5}, -8000, 1), liveroom::AudioFrame({1, 2}, 48000, 2, 5)}) {
    convert.convert(frame);
    EXPECT_LE(convert.frames(), 1u);
  }
  EXPECT_EQ(log.count("[warning] hangout: ana sends audio at"), 1);
  convert.convert(frameOf({1, 2, 3, 4}, 24000, 1));  // still converts afterwards
  EXPECT_GT(convert.frames(), 0u);
}

TEST(ChannelReportTest, StereoAtTheFirstDifferenceMonoAfterTenLoudSecondsNeverForSilence) {
  std::vector<float> const equal(2 * 48000, 0.5f);
  std::vector<float> const silent(2 * 48000, 0.0f);
  {
    ChannelReport report;
    for (int s = 0; s < 9; ++s) EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
    std::vector<float> differs = equal;
    differs[2 * 100 + 1] = 0.4f;
    EXPECT_EQ(report.examine(differs.data(), 48000), "stereo");
    EXPECT_EQ(report.examine(differs.data(), 48000), std::nullopt);  // once
  }
  {
    ChannelReport report;
    for (int s = 0; s < 9; ++s) EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
    EXPECT_EQ(report.examine(silent.data(), 48000), std::nullopt);
    EXPECT_EQ(report.examine(equal.data(), 47999), std::nullopt);
    EXPECT_EQ(report.examine(equal.data(), 1), "mono, as far as 10 s of sound show");
    EXPECT_EQ(report.examine(equal.data(), 48000), std::nullopt);
  }
  {
    ChannelReport report;
    for (int s = 0; s < 20; ++s) EXPECT_EQ(report.examine(silent.data(), 48000), std::nullopt);
  }
}

}  // namespace
}  // namespace talvoro::hangout
