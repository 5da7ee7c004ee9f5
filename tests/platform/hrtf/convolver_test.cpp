// Summed ears: many convolvers' outputs summed as spectra are what their
// own outputs, weighted and added, would be, through filter changes and
// short blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "platform/hrtf/convolver.h"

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

}  // namespace
}  // namespace talvoro::hrtf
