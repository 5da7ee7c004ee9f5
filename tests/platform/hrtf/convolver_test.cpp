// Summed ears: many convolvers' outputs summed as spectra are what their
// own outputs, weighted and added, would be, through filter changes and
// short blocks. Filters kept in half precision are heard as their taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/hrtf/convolver.h"
#include "platform/hrtf/hrtf.h"

namespace talvoro::hrtf {
namespace {

constexpr std::uint32_t kTaps = 558;

std::vector<float> noise(std::mt19937& rng, std::size_t n, float scale) {
  std::uniform_real_distribution<float> d(-scale, scale);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

struct Step {
  std::uint32_t frames;
  unsigned changes;  // the voices (bits) that take new filters before the step
};

TEST(EarSum, SumsWhatEachConvolverGives) {
  auto plan = FftPlan::make(256);
  ASSERT_TRUE(plan);
  auto sum = EarSum::make(plan.get());
  ASSERT_TRUE(sum);
  std::mt19937 rng(7);
  constexpr int kVoices = 3;
  float const weights[kVoices] = {0.7f, 0.25f, 1.0f};
  Convolver summed[kVoices];
  Convolver alone[kVoices];
  auto setFilters = [&](int v) {
    auto const l = noise(rng, kTaps, 0.1f);
    auto const r = noise(rng, kTaps, 0.1f);
    summed[v].setFilters(l.data(), r.data(), kTaps);
    alone[v].setFilters(l.data(), r.data(), kTaps);
  };
  for (int v = 0; v < kVoices; ++v) {
    ASSERT_TRUE(summed[v].init(plan.get(), kTaps));
    ASSERT_TRUE(alone[v].init(plan.get(), kTaps));
    if (v != 2) setFilters(v);  // the third stays silent until it has filters
  }
  // Steady blocks, a change under way in one voice, in two at once, a short
  // block and the blocks after it (which transform older windows again),
  // and the silent voice taking its first filters.
  Step const steps[] = {{256, 0}, {256, 0}, {256, 1}, {256, 0}, {256, 2}, {100, 0},
                        {256, 0}, {256, 4}, {156, 3}, {256, 0}, {256, 0}};
  double worst = 0;
  double loudest = 0;
  for (Step const& step : steps) {
    for (int v = 0; v < kVoices; ++v) {
      if ((step.changes >> v) & 1u) setFilters(v);
    }
    std::vector<float> expected(2 * step.frames, 0.0f);
    std::vector<float> heard(2 * step.frames, 0.0f);
    sum->begin(step.frames);
    for (int v = 0; v < kVoices; ++v) {
      auto const in = noise(rng, step.frames, 0.5f);
      ASSERT_TRUE(summed[v].processInto(in.data(), step.frames, weights[v], *sum));
      Convolver::Ears const ears = alone[v].process(in.data(), step.frames);
      ASSERT_NE(ears.left, nullptr);
      for (std::uint32_t i = 0; i < step.frames; ++i) {
        expected[2 * i] += weights[v] * ears.left[i];
        expected[2 * i + 1] += weights[v] * ears.right[i];
      }
    }
    sum->addInto(heard.data());
    for (std::size_t i = 0; i < heard.size(); ++i) {
      worst = std::max(worst, static_cast<double>(std::abs(heard[i] - expected[i])));
      loudest = std::max(loudest, static_cast<double>(std::abs(expected[i])));
    }
  }
  ASSERT_GT(loudest, 0.1) << "the voices are heard";
  EXPECT_LT(worst, 1e-5 * loudest) << "largest difference " << worst << " of " << loudest;
}

TEST(EarSum, TakesNoBlockOfAnotherLengthOrPlan) {
  auto plan = FftPlan::make(256);
  auto other = FftPlan::make(256);
  ASSERT_TRUE(plan && other);
  auto sum = EarSum::make(plan.get());
  ASSERT_TRUE(sum);
  Convolver c;
  Convolver elsewhere;
  ASSERT_TRUE(c.init(plan.get(), kTaps));
  ASSERT_TRUE(elsewhere.init(other.get(), kTaps));
  std::vector<float> in(256, 0.1f);
  sum->begin(128);
  EXPECT_FALSE(c.processInto(in.data(), 256, 1.0f, *sum));
  sum->begin(256);
  EXPECT_FALSE(elsewhere.processInto(in.data(), 256, 1.0f, *sum));
  EXPECT_TRUE(c.processInto(in.data(), 256, 1.0f, *sum));
}

TEST(FilterValue, HalfPrecisionRoundsToNearestAndStaysFinite) {
  struct Case {
    float value;
    FilterValue stored;
    float back;
  };
  Case const cases[] = {
      {0.0f, 0x0000, 0.0f},
      {1.0f, 0x3c00, 1.0f},
      {-2.0f, 0xc000, -2.0f},
      {1.0f / 3.0f, 0x3555, 0.333251953125f},  // nearest of 0x3555 and 0x3556
      {1.00048828125f, 0x3c00, 1.0f},          // halfway: to the even one
      {1.00146484375f, 0x3c02, 1.001953125f},  // halfway: to the even one
      {65504.0f, 0x7bff, 65504.0f},            // the largest
      {1e6f, 0x7bff, 65504.0f},                // beyond: the largest, never infinite
      {-1e6f, 0xfbff, -65504.0f},
      {0.00006103515625f, 0x0400, 0.00006103515625f},    // the smallest normal, 2^-14
      {0.000030517578125f, 0x0200, 0.000030517578125f},  // a subnormal, 2^-15
      {0.000000059604645f, 0x0001, 0.000000059604645f},  // the smallest, 2^-24
  };
  for (Case const& c : cases) {
    EXPECT_EQ(toFilterValue(c.value), c.stored) << c.value;
    EXPECT_EQ(fromFilterValue(c.stored), c.back) << c.value;
  }
}

// Filters from the built-in set, taken alone and blended, through the
// convolver against the same taps applied sample by sample in double
// precision: noise and tones across the band keep their level to within
// 0.01 dB, and what differs is more than 60 dB below what is heard.
TEST(Convolver, HalfPrecisionFiltersAreHeardAsTheirTaps) {
  auto set = HrtfSet::openBuiltin(48000);
  ASSERT_TRUE(set) << "the built-in set did not open";
  std::uint32_t const taps = set->filterLength();
  auto plan = FftPlan::make(256);
  ASSERT_TRUE(plan);
  std::vector<float> al(taps), ar(taps), bl(taps), br(taps);
  set->filter(0.7f, 0.1f, -0.7f, Interpolation::bilinear, al.data(), ar.data());
  set->filter(-0.2f, -0.3f, 0.9f, Interpolation::bilinear, bl.data(), br.data());
  std::mt19937 rng(11);
  auto const white = noise(rng, 256 * 16, 0.5f);

  struct Case {
    char const* name;
    float weightA;  // 1: a's filters alone; below: blended with b's
    float hz;       // 0: noise
  };
  Case const cases[] = {
      {"alone, noise", 1.0f, 0},        {"blended, noise", 0.3f, 0},  {"blended, 100 Hz", 0.3f, 100},
      {"blended, 1 kHz", 0.3f, 1000},   {"alone, 5 kHz", 1.0f, 5000}, {"blended, 5 kHz", 0.3f, 5000},
      {"blended, 12 kHz", 0.3f, 12000}, {"blended, 18 kHz", 0.3f, 18000},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Convolver conv;
    ASSERT_TRUE(conv.init(plan.get(), taps));
    std::vector<double> left(taps), right(taps);
    for (std::uint32_t i = 0; i < taps; ++i) {
      left[i] = c.weightA * al[i] + (1.0 - c.weightA) * bl[i];
      right[i] = c.weightA * ar[i] + (1.0 - c.weightA) * br[i];
    }
    if (c.weightA == 1.0f) {
      conv.setFilters(al.data(), ar.data(), taps);
    } else {
      std::vector<FilterValue> a(conv.pairValues()), b(conv.pairValues());
      conv.transformPair(al.data(), ar.data(), taps, a.data());
      conv.transformPair(bl.data(), br.data(), taps, b.data());
      FilterValue const* pairs[2] = {a.data(), b.data()};
      float const weights[2] = {c.weightA, 1.0f - c.weightA};
      conv.setBlend(pairs, weights, 2);
    }
    std::vector<float> in(white.size());
    for (std::size_t i = 0; i < in.size(); ++i)
      in[i] = c.hz == 0 ? white[i] : 0.5f * static_cast<float>(std::sin(2 * 3.141592653589793 * c.hz * i / 48000));
    std::vector<float> heard[2];
    for (std::size_t at = 0; at < in.size(); at += 256) {
      Convolver::Ears const ears = conv.process(in.data() + at, 256);
      ASSERT_NE(ears.left, nullptr);
      heard[0].insert(heard[0].end(), ears.left, ears.left + 256);
      heard[1].insert(heard[1].end(), ears.right, ears.right + 256);
    }
    for (int ear = 0; ear < 2; ++ear) {
      std::vector<double> const& h = ear == 0 ? left : right;
      double wanted = 0, got = 0, error = 0;
      for (std::size_t i = 4 * 256; i < in.size(); ++i) {  // past the tones' start
        double exact = 0;
        for (std::uint32_t k = 0; k < taps && k <= i; ++k) exact += h[k] * in[i - k];
        wanted += exact * exact;
        got += static_cast<double>(heard[ear][i]) * heard[ear][i];
        error += (heard[ear][i] - exact) * (heard[ear][i] - exact);
      }
      ASSERT_GT(wanted, 1e-6) << "ear " << ear << " hears nothing";
      EXPECT_NEAR(10 * std::log10(got / wanted), 0.0, 0.01) << "ear " << ear;
      EXPECT_LT(10 * std::log10(error / wanted), -60.0) << "ear " << ear;
    }
  }
}

}  // namespace
}  // namespace talvoro::hrtf
