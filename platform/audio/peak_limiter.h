// The limiter on a final mix: sounds that are fine alone may sum past full
// scale, and a device would clip them flat. Below the ceiling the mix passes
// unchanged, sample for sample; a frame above it turns the gain of every
// channel down at once, just enough to meet the ceiling, and the gain holds
// for a moment, then comes back to 1 over the release. No latency, no
// allocation, no lock: it runs in device callbacks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvoro::audio {

class PeakLimiter {
 public:
  // About -0.45 dBFS: above every sound of the program alone.
  static constexpr float kCeiling = 0.95f;
  static constexpr double kHoldSeconds = 0.02;
  // The time constant of the way back to unity gain.
  static constexpr double kReleaseSeconds = 0.1;

  explicit PeakLimiter(std::uint32_t sampleRate = 48000, std::uint32_t channels = 2);

  // `frames` interleaved frames of the channel count, in place.
  void process(float* samples, std::size_t frames);
  // The gain now: 1 while nothing needs limiting.
  float gain() const { return 1.0f - dip; }

 private:
  std::uint32_t channels;
  std::uint32_t holdFrames;
  float release;     // how much of the dip is left after one frame of release
  float dip = 0.0f;  // 1 less the gain: kept as such, so the way back never stalls short of 1
  std::uint32_t holding = 0;
};

}  // namespace talvoro::audio
