// A head-related set's filters for a grid of directions, transformed once
// into a convolver's layout, so that placing a voice in the device thread
// blends at most four ready spectra instead of asking the set for a filter
// and transforming it.
//
// - The grid has rows of elevation 10 degrees apart from below to above
//   the head, and on each row azimuths about 5 degrees apart on the horizon
//   (fewer towards the poles, one at each pole).
// - blend() allocates nothing and takes no lock; any number of threads may
//   call it. Its weights are above zero and sum to one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hrtf/convolver.h"
#include "platform/hrtf/hrtf.h"

namespace talvoro::hrtf {

class FilterTable {
 public:
  struct Blend {
    FilterValue const* pairs[4];
    float weights[4];
    std::uint32_t count;
  };

  // The set's filters (its interpolation between measurements, or its
  // nearest measurement) at every cell, in the layout of `layout`, an
  // initialised convolver: every convolver made with the same plan and
  // the same maxTaps takes them. Null when memory runs out or the set's
  // filters are longer than the convolver takes.
  static std::unique_ptr<FilterTable> make(HrtfSet const& set, Interpolation interpolation, Convolver& layout);

  // A direction in the listener frame (x right, y up, z back; any length
  // above zero): with bilinear interpolation the four cells around it, each
  // weighted by its nearness along the row and between the rows; with
  // nearest, the cell nearest it.
  Blend blend(float x, float y, float z) const;

  std::uint32_t cells() const { return static_cast<std::uint32_t>(directions.size() / 3); }
  // A cell's direction, a unit vector in the listener frame.
  void direction(std::uint32_t cell, float* xyz) const;
  std::size_t pairValues() const { return values; }
  bool fits(std::size_t convolverPairValues) const { return convolverPairValues == values; }
  Interpolation interpolation() const { return mode; }

 private:
  struct Free {
    void operator()(FilterValue* p) const;
  };
  FilterTable() = default;
  FilterValue const* pair(std::uint32_t cell) const { return spectra.get() + cell * values; }
  Interpolation mode = Interpolation::bilinear;
  std::size_t values = 0;
  std::vector<std::uint32_t> rowStart;  // first cell of each row, then the count of cells
  std::vector<float> directions;        // 3 per cell
  std::unique_ptr<FilterValue, Free> spectra;
};

}  // namespace talvoro::hrtf
