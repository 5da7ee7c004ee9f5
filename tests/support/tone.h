// A test tone and what a listener reads back of one: frequency by zero
// crossings and level in dB of full scale.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <vector>

namespace talvoro::testing {

// 10 ms of a stereo sine at 48 kHz, continuing from sample `at`.
inline std::vector<std::int16_t> toneFrame(double hz, double amplitude, std::uint64_t at) {
  std::vector<std::int16_t> frame(960);
  for (int i = 0; i < 480; ++i) {
    double const t = static_cast<double>(at + static_cast<std::uint64_t>(i)) / 48000.0;
    auto const v = static_cast<std::int16_t>(std::lround(amplitude * 32767.0 * std::sin(2 * std::numbers::pi * hz * t)));
    frame[2 * i] = frame[2 * i + 1] = v;
  }
  return frame;
}

struct ToneReading {
  double hz = 0;
  double dbfs = -200;
};

// The left channel of interleaved stereo samples.
inline ToneReading readTone(std::span<std::int16_t const> stereo) {
  ToneReading r;
  std::size_t const frames = stereo.size() / 2;
  if (frames < 2) return r;
  int crossings = 0;
  double sum = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    double const v = stereo[2 * i] / 32768.0;
    sum += v * v;
    if (i > 0 && (stereo[2 * (i - 1)] < 0) != (stereo[2 * i] < 0)) ++crossings;
  }
  r.hz = crossings / 2.0 / (static_cast<double>(frames) / 48000.0);
  double const rms = std::sqrt(sum / static_cast<double>(frames));
  r.dbfs = rms > 0 ? 20 * std::log10(rms) : -200;
  return r;
}

// Noise band-limited to speech (two one-pole filters, roughly 300 Hz to
// 3 kHz), the same sequence for the same seed; echo cancelling converges on
// it as on a voice.
class SpeechNoise {
 public:
  explicit SpeechNoise(unsigned seed = 7) : random(seed) {}
  float next() {
    low += 0.33f * (white(random) - low);  // below ~3 kHz
    high = 0.96f * (high + low - prev);    // above ~300 Hz
    prev = low;
    return std::clamp(high, -1.0f, 1.0f);
  }

 private:
  std::mt19937 random;
  std::normal_distribution<float> white{0.0f, 0.3f};
  float low = 0, high = 0, prev = 0;
};

}  // namespace talvoro::testing
