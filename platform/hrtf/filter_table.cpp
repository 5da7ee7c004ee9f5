// The direction grid, its spectra and the blend around a direction.
#include "platform/hrtf/filter_table.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace talvoro::hrtf {

namespace {

// Rows 0 and 18 sit exactly on the poles, so 19 rows at 10 degree steps close the sphere. Changing
// the step means changing the row count with it.
constexpr int kRows = 19;                  // -90 to +90 degrees of elevation
constexpr float kRowStep = 10.0f;          // degrees between rows
constexpr float kHorizonCells = 72.0f;     // 5 degrees apart on the horizon
constexpr float kDegrees = 57.29577951308232f;

float rowElevation(int row) {
  return -90.0f + kRowStep * static_cast<float>(row);
}

// Cells thin out with the cosine of the elevation, keeping their spacing on the sphere roughly
// even: 72 at the horizon, 36 at 60 degrees. At the poles the cosine rounds to no cells, so the
// minimum of 1 keeps the modulo in blend() from dividing by zero.
std::uint32_t cellsOnRow(int row) {
  float const c = std::cos(rowElevation(row) / kDegrees);
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(kHorizonCells * c)));
}

}  // namespace

// The spectra come from std::aligned_alloc, which must be paired with std::free rather than
// delete.
void FilterTable::Free::operator()(FilterValue* p) const {
  std::free(p);
}

// `layout` lends its partition layout and its transform; its signal and filters stay as they were.
// The spectra fit only convolvers with the same partition count and stride.
std::unique_ptr<FilterTable> FilterTable::make(HrtfSet const& set, Interpolation interpolation, Convolver& layout) {
  std::uint32_t const taps = set.filterLength();
  std::size_t const values = layout.pairValues();
  // pairValues() is 0 until the convolver has been initialised.
  if (values == 0 || taps == 0 || taps > layout.maxTaps()) return nullptr;
  std::unique_ptr<FilterTable> table(new FilterTable);
  table->mode = interpolation;
  table->values = values;
  std::uint32_t count = 0;
  for (int row = 0; row < kRows; ++row) {
    table->rowStart.push_back(count);
    std::uint32_t const n = cellsOnRow(row);
    float const el = rowElevation(row) / kDegrees;
    for (std::uint32_t j = 0; j < n; ++j) {
      float const az = 2.0f * 3.14159265358979f * static_cast<float>(j) / static_cast<float>(n);
      // Azimuth turns from ahead (-z) towards the right (+x).
      table->directions.insert(table->directions.end(),
                               {std::cos(el) * std::sin(az), std::sin(el), -std::cos(el) * std::cos(az)});
    }
    count += n;
  }
  // One entry past the last row, so that rowStart[row + 1] - rowStart[row] gives the cell count of
  // the top row too.
  table->rowStart.push_back(count);
  // Rounded up because aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t const bytes = (static_cast<std::size_t>(count) * values * sizeof(FilterValue) + 63) / 64 * 64;
  table->spectra.reset(static_cast<FilterValue*>(std::aligned_alloc(64, bytes)));
  if (!table->spectra) return nullptr;
  std::memset(table->spectra.get(), 0, bytes);
  std::vector<float> left(taps), right(taps);
  for (std::uint32_t cell = 0; cell < count; ++cell) {
    float const* d = &table->directions[3 * static_cast<std::size_t>(cell)];
    set.filter(d[0], d[1], d[2], interpolation, left.data(), right.data());
    layout.transformPair(left.data(), right.data(), taps, table->spectra.get() + cell * values);
  }
  return table;
}

void FilterTable::direction(std::uint32_t cell, float* xyz) const {
  std::copy_n(&directions[3 * static_cast<std::size_t>(cell)], 3, xyz);
}

FilterTable::Blend FilterTable::blend(float x, float y, float z) const {
  float len = std::sqrt(x * x + y * y + z * z);
  // Written as a negation so that a NaN length also falls back to straight ahead.
  if (!(len > 1e-12f)) {
    x = 0;
    y = 0;
    z = -1;
    len = 1;
  }
  float const elevation = std::asin(std::clamp(y / len, -1.0f, 1.0f)) * kDegrees;
  float azimuth = std::atan2(x, -z) * kDegrees;
  if (azimuth < 0) azimuth += 360.0f;
  float const rowAt = std::clamp((elevation + 90.0f) / kRowStep, 0.0f, static_cast<float>(kRows - 1));
  // Stops one row short of the top so that below + 1 exists: straight up gives row 17 with `up` at
  // 1, all the weight on the pole.
  int const below = std::min(kRows - 2, static_cast<int>(rowAt));
  float const up = rowAt - static_cast<float>(below);

  Blend b{};
  // Merges repeated cells, as on a pole row, where both neighbours are the single cell.
  auto add = [&](std::uint32_t cell, float weight) {
    if (!(weight > 1e-6f)) return;
    for (std::uint32_t i = 0; i < b.count; ++i) {
      if (b.pairs[i] == pair(cell)) {
        b.weights[i] += weight;
        return;
      }
    }
    b.pairs[b.count] = pair(cell);
    b.weights[b.count] = weight;
    ++b.count;
  };
  auto cellAt = [&](int row, float along) {
    std::uint32_t const n = rowStart[row + 1] - rowStart[row];
    // Wraps past the last cell: at azimuth 357.5 on the horizon, `along` is 71.5, so the
    // neighbours are cells 71 and 0.
    auto const j = static_cast<std::uint32_t>(along) % n;
    return rowStart[row] + j;
  };
  if (mode == Interpolation::nearest) {
    int const row = static_cast<int>(std::lround(rowAt));
    std::uint32_t const n = rowStart[row + 1] - rowStart[row];
    add(cellAt(row, std::round(azimuth / 360.0f * static_cast<float>(n))), 1.0f);
    return b;
  }
  // Bilinear: elevation 4 gives rowAt 9.4, so row 9 weighs 0.6 and row 10 weighs 0.4, each then
  // split between its two nearest cells.
  for (int r = 0; r < 2; ++r) {
    int const row = below + r;
    float const rowWeight = r == 0 ? 1.0f - up : up;
    std::uint32_t const n = rowStart[row + 1] - rowStart[row];
    float const along = azimuth / 360.0f * static_cast<float>(n);
    float const first = std::floor(along);
    float const next = along - first;
    add(cellAt(row, first), rowWeight * (1.0f - next));
    add(cellAt(row, first + 1.0f), rowWeight * next);
  }
  // Keeps the count at the minimum of 1 that setBlend() takes, and the sum below above zero.
  if (b.count == 0) add(cellAt(below, std::floor(azimuth / 360.0f)), 1.0f);
  // Weights dropped as too small leave the sum a hair under one.
  float sum = 0;
  for (std::uint32_t i = 0; i < b.count; ++i) sum += b.weights[i];
  for (std::uint32_t i = 0; i < b.count; ++i) b.weights[i] /= sum;
  return b;
}

}  // namespace talvoro::hrtf
