// The final mix's limiter on sines, as the program's sounds are: what passes
// untouched, what is held under the ceiling without flattening, and how the
// mix comes back to its own level.
#include "platform/audio/peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "tests/support/clipping.h"

namespace talvoro::audio {
namespace {

using testing::fullScaleSamples;
using testing::thirdHarmonicDb;
using testing::toneAmplitude;

constexpr double kRate = 48000;
constexpr double kHz = 500;  // 96 samples a cycle: whole cycles in every window below

// Stereo 500 Hz sines, `left` and `right` their amplitudes.
std::vector<float> sines(double left, double right, std::size_t frames) {
  std::vector<float> out(2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double const s = std::sin(2 * std::numbers::pi * kHz * static_cast<double>(f) / kRate);
    out[2 * f] = static_cast<float>(left * s);
    out[2 * f + 1] = static_cast<float>(right * s);
  }
  return out;
}

// Through the limiter in device-sized periods.
std::vector<float> limited(PeakLimiter& limiter, std::vector<float> mix, std::size_t period = 256) {
  for (std::size_t at = 0; at < mix.size() / 2; at += period)
    limiter.process(mix.data() + 2 * at, std::min(period, mix.size() / 2 - at));
  return mix;
}

TEST(PeakLimiter, AMixUnderTheCeilingPassesSampleForSample) {
  struct Case {
    double left, right;
  };
  for (auto const c : {Case{0.5, 0.5}, Case{0.9, 0.3}, Case{PeakLimiter::kCeiling, 0.0}}) {
    SCOPED_TRACE(c.left);
    PeakLimiter limiter;
    auto const in = sines(c.left, c.right, 24000);
    EXPECT_EQ(limited(limiter, in), in);
    EXPECT_EQ(limiter.gain(), 1.0f);
  }
}

TEST(PeakLimiter, SoundsSummedPastFullScaleAreTurnedDownWholeNotFlattened) {
  struct Case {
    char const* name;
    double amplitude;
  };
  Case const cases[] = {
      {"a sound at full scale", 1.0},
      {"two sounds at -3 dBFS together", 2 * 0.708},
      {"far past full scale", 4.0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    PeakLimiter limiter;
    auto const out = limited(limiter, sines(c.amplitude, c.amplitude, 24000));
    EXPECT_EQ(fullScaleSamples(out), 0u);
    float peak = 0;
    for (float const v : out) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, PeakLimiter::kCeiling, 1e-5);
    // Past the first cycle: a sine at the ceiling, with no harmonics of
    // flattened peaks (a hard clip of two -3 dBFS sounds gives -19 dB).
    std::span<float const> const settled(out.data() + 2 * 4800, out.size() - 2 * 4800);
    EXPECT_NEAR(toneAmplitude(settled, 2, 0, kHz), PeakLimiter::kCeiling, 0.005);
    EXPECT_LT(thirdHarmonicDb(settled, 2, 0, kHz), -60.0);
  }
}

// Both sides are turned down together, so a sound keeps its place between
// the ears.
TEST(PeakLimiter, TheQuieterSideFollowsTheLouderOne) {
  PeakLimiter limiter;
  auto const in = sines(1.4, 0.5, 9600);
  auto const out = limited(limiter, in);
  for (std::size_t f = 0; f < 9600; ++f) {
    if (std::abs(in[2 * f]) < 0.1f) continue;
    ASSERT_NEAR(out[2 * f + 1] / out[2 * f], in[2 * f + 1] / in[2 * f], 1e-4f) << f;
  }
}

TEST(PeakLimiter, AfterALoudMomentTheMixComesBackToItsOwnLevel) {
  PeakLimiter limiter;
  limited(limiter, sines(1.4, 1.4, 9600));  // 0.2 s of two sounds together
  float const held = limiter.gain();
  EXPECT_LT(held, 0.7f);
  limited(limiter, sines(0.5, 0.5, 480));
  EXPECT_EQ(limiter.gain(), held) << "held for a moment: no pumping between the cycles of a low tone";
  auto const after = limited(limiter, sines(0.5, 0.5, 14400));  // 0.3 s later
  EXPECT_GT(limiter.gain(), 0.97f);
  EXPECT_GT(toneAmplitude(std::span<float const>(after).last(2 * 4800), 2, 0, kHz), 0.48);
  limited(limiter, sines(0.5, 0.5, 48000));
  EXPECT_EQ(limiter.gain(), 1.0f);
  auto const quiet = sines(0.5, 0.5, 4800);
  EXPECT_EQ(limited(limiter, quiet), quiet) << "a second later, sample for sample";
}

}  // namespace
}  // namespace talvoro::audio
