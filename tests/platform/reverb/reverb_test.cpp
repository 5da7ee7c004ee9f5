// The reverb stays stable at every accepted room size.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/reverb/reverb.h"

namespace talvoro::reverb {
namespace {

// Checks the feedback mapping alone, then runs whole reverbs over interleaved stereo blocks that
// process rewrites in place. Feedback of 1 or more would let echoes grow without end, so one test
// bounds the number and the next the sound. The last covers the dry path and a refused rate of 0.
TEST(Reverb, FeedbackStaysBelowOneAtEveryAcceptedRoomSize) {
  float const sizes[] = {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 5.0f, NAN};
  for (float s : sizes) {
    float const f = feedbackForRoomSize(s);
    EXPECT_GE(f, 0.7f) << s;
    EXPECT_LT(f, 1.0f) << s;
  }
  EXPECT_FLOAT_EQ(feedbackForRoomSize(0.5f), 0.84f);  // the classic mapping up to 1
}

TEST(Reverb, TheLargestRoomOverTenSecondsOfNoiseStaysBounded) {
  auto r = Reverb::make(48000);
  ASSERT_TRUE(r);
  r->setRoomSize(2.0f);
  r->setDamping(0.0f);
  r->setWet(1.0f);
  r->setDry(0.2f);
  std::uint32_t seed = 1;
  float inPeak = 0;
  float outPeak = 0;
  std::vector<float> block(2 * 256);
  for (int b = 0; b < 10 * 48000 / 256; ++b) {
    for (float& v : block) {
      seed = seed * 1664525u + 1013904223u;
      // The upper 24 bits of the seed fit a float exactly and give samples from -1 to just below
      // 1.
      v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
      inPeak = std::max(inPeak, std::abs(v));
    }
    r->process(block.data(), 256);
    for (float v : block) outPeak = std::max(outPeak, std::abs(v));
  }
  EXPECT_LE(outPeak, 4.0f * inPeak);
  // Silence would pass the upper bound too.
  EXPECT_GT(outPeak, 0.1f);
}

TEST(Reverb, DryOnlyPassesTheInputThrough) {
  auto r = Reverb::make(44100);
  ASSERT_TRUE(r);
  r->setWet(0.0f);
  // A dry setting of 0.5 is unity gain here: 0.25 comes out as 0.25.
  r->setDry(0.5f);
  std::vector<float> block{0.25f, -0.5f, 0.1f, 0.2f};
  r->process(block.data(), 2);
  EXPECT_FLOAT_EQ(block[0], 0.25f);
  EXPECT_FLOAT_EQ(block[1], -0.5f);
  EXPECT_FALSE(Reverb::make(0));
}

}  // namespace
}  // namespace talvoro::reverb
