// The direction grid of the built-in set: what a voice is placed with
// between the grid's cells is heard as the set places it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/hrtf/filter_table.h"

namespace talvoro::hrtf {
namespace {

constexpr float kPi = 3.14159265f;

struct Built {
  std::unique_ptr<HrtfSet> set = HrtfSet::openBuiltin(48000);
  std::unique_ptr<FftPlan> plan = FftPlan::make(256);
  Convolver layout;
  std::unique_ptr<FilterTable> table;
  Built() {
    if (!set || !plan || !layout.init(plan.get(), set->filterLength())) return;
    table = FilterTable::make(*set, Interpolation::bilinear, layout);
  }
};

// A unit direction in the listener frame, azimuth from ahead to the right.
void toward(float azimuthDeg, float elevationDeg, float* xyz) {
  float const az = azimuthDeg * kPi / 180;
  float const el = elevationDeg * kPi / 180;
  xyz[0] = std::cos(el) * std::sin(az);
  xyz[1] = std::sin(el);
  xyz[2] = -std::cos(el) * std::cos(az);
}

// The energy of the taps behind one ear's partitioned spectra of a blend
// (Parseval on the half spectrum of each zero-padded partition).
double earEnergy(Convolver const& layout, FilterTable::Blend const& blend, std::uint32_t ear, std::uint32_t b) {
  double e = 0;
  for (std::uint32_t p = 0; p < layout.partitionCount(); ++p) {
    for (std::uint32_t k = 0; k <= b; ++k) {
      double re = 0, im = 0;
      for (std::uint32_t i = 0; i < blend.count; ++i) {
        AVComplexFloat const x = layout.bin(blend.pairs[i], ear, p, k);
        re += blend.weights[i] * x.re;
        im += blend.weights[i] * x.im;
      }
      double const m = re * re + im * im;
      e += (k == 0 || k == b) ? m : 2 * m;
    }
  }
  return e / (2.0 * b);
}

TEST(FilterTable, BetweenCellsTheEarsDifferAsTheSetSays) {
  Built t;
  ASSERT_TRUE(t.table) << "the built-in set or its table did not open";
  std::uint32_t const b = 256;
  std::vector<float> left(t.set->filterLength()), right(t.set->filterLength());
  // Elevations on a row, between rows and near the top; every degree of
  // azimuth, most of them between cells.
  for (float const elevation : {0.0f, 12.5f, -27.0f, 45.0f, 78.0f}) {
    double worst = 0;
    for (int azimuth = 0; azimuth < 360; ++azimuth) {
      float d[3];
      toward(static_cast<float>(azimuth) + 0.4f, elevation, d);
      FilterTable::Blend const blend = t.table->blend(d[0], d[1], d[2]);
      ASSERT_GE(blend.count, 1u);
      ASSERT_LE(blend.count, 4u);
      float sum = 0;
      for (std::uint32_t i = 0; i < blend.count; ++i) sum += blend.weights[i];
      ASSERT_NEAR(sum, 1.0f, 1e-5f);
      double const heard = 10 * std::log10(earEnergy(t.layout, blend, 0, b) / earEnergy(t.layout, blend, 1, b));
      t.set->filter(d[0], d[1], d[2], Interpolation::bilinear, left.data(), right.data());
      double el = 0, er = 0;
      for (std::size_t i = 0; i < left.size(); ++i) {
        el += static_cast<double>(left[i]) * left[i];
        er += static_cast<double>(right[i]) * right[i];
      }
      double const asSet = 10 * std::log10(el / er);
      worst = std::max(worst, std::abs(heard - asSet));
    }
    // Between rows the set weighs its own measured neighbours, which lie
    // otherwise than the grid's cells: up to about 1.5 dB apart there.
    EXPECT_LT(worst, 2.0) << "elevation " << elevation << ": largest difference between ears off by " << worst
                          << " dB";
  }
}

TEST(FilterTable, ACellsOwnDirectionTakesThatCellAlone) {
  Built t;
  ASSERT_TRUE(t.table);
  for (std::uint32_t cell = 0; cell < t.table->cells(); cell += 37) {
    float d[3];
    t.table->direction(cell, d);
    FilterTable::Blend const blend = t.table->blend(2 * d[0], 2 * d[1], 2 * d[2]);
    float best = 0;
    for (std::uint32_t i = 0; i < blend.count; ++i) best = std::max(best, blend.weights[i]);
    EXPECT_GT(best, 0.999f) << "cell " << cell;
  }
}

}  // namespace
}  // namespace talvoro::hrtf
