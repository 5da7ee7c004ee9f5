// What a listener hears of a mix as clipping: samples at full scale, and the
// harmonics a flattened sine gains (a sine turned down whole gains none).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>

namespace talvoro::testing {

// Samples at or beyond full scale.
inline std::size_t fullScaleSamples(std::span<float const> samples) {
  std::size_t n = 0;
  for (float const v : samples) n += std::abs(v) >= 1.0f ? 1 : 0;
  return n;
}

// The amplitude of `hz` in one channel of interleaved samples (1 for a
// full-scale sine). Exact when the samples hold whole cycles of `hz`.
inline double toneAmplitude(std::span<float const> samples, std::size_t channels, std::size_t channel, double hz,
                            double rate = 48000) {
  double const k = 2 * std::cos(2 * std::numbers::pi * hz / rate);
  double s1 = 0, s2 = 0;
  std::size_t frames = 0;
  for (std::size_t i = channel; i < samples.size(); i += channels, ++frames) {
    double const s0 = samples[i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (frames == 0) return 0;
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) / static_cast<double>(frames);
}

// The third harmonic of `hz` against `hz` itself, in dB: what flattened
// peaks add to a sine.
inline double thirdHarmonicDb(std::span<float const> samples, std::size_t channels, std::size_t channel, double hz,
                              double rate = 48000) {
  double const fundamental = toneAmplitude(samples, channels, channel, hz, rate);
  double const third = toneAmplitude(samples, channels, channel, 3 * hz, rate);
  return 20 * std::log10(std::max(third, 1e-12) / std::max(fundamental, 1e-12));
}

}  // namespace talvoro::testing
