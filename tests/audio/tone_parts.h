// Checks a decoded signal part by part against the tones it was made of, so
// samples read with the wrong layout, format or rate show as a wrong pitch or
// level rather than passing for sound.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace talvoro::testing {

struct TonePart {
  double from;  // seconds
  double to;
  double hz;
  float peak = 0.5f;  // on every channel
};

// `samples` interleaved, `channels` per frame at `rate`.
inline void expectTones(std::vector<float> const& samples, std::uint32_t channels, std::uint32_t rate,
                        std::vector<TonePart> const& parts, std::string const& label) {
  std::size_t const frames = channels ? samples.size() / channels : 0;
  for (auto const& part : parts) {
    auto const first = static_cast<std::size_t>(part.from * rate);
    auto const last = std::min(frames, static_cast<std::size_t>(part.to * rate));
    ASSERT_LT(first, last) << label << ": the signal ends before " << part.from << " s";
    int crossings = 0;
    for (std::size_t f = first + 1; f < last; ++f) {
      crossings += (samples[(f - 1) * channels] >= 0) != (samples[f * channels] >= 0);
    }
    double const hz = crossings / 2.0 / (static_cast<double>(last - first) / rate);
    EXPECT_NEAR(hz, part.hz, part.hz * 0.03) << label << " at " << part.from << " s";
    for (std::uint32_t c = 0; c < channels; ++c) {
      float peak = 0;
      for (std::size_t f = first; f < last; ++f) peak = std::max(peak, std::fabs(samples[f * channels + c]));
      EXPECT_NEAR(peak, part.peak, 0.08f) << label << " at " << part.from << " s, channel " << c;
    }
  }
}

}  // namespace talvoro::testing
