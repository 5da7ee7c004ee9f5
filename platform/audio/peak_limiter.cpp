/*
 * Finds each frame's peak across the channels, turns it into a wanted gain reduction, and carries
 * that reduction from frame to frame and call to call through an instant attack, a hold and an
 * exponential release.
 */
#include "platform/audio/peak_limiter.h"

#include <algorithm>
#include <cmath>

namespace talvoro::audio {

namespace {

// A dip smaller than this is gone, so the mix after a loud moment passes
// bit for bit once more.
constexpr float kUnityWithin = 1e-4f;

}  // namespace

PeakLimiter::PeakLimiter(std::uint32_t sampleRate, std::uint32_t channelCount)
    : channels(std::max<std::uint32_t>(channelCount, 1)),
      holdFrames(static_cast<std::uint32_t>(kHoldSeconds * sampleRate)),
      release(static_cast<float>(std::exp(-1.0 / (kReleaseSeconds * std::max<std::uint32_t>(sampleRate, 1))))) {}

void PeakLimiter::process(float* samples, std::size_t frames) {
  for (std::size_t f = 0; f < frames; ++f) {
    float* frame = samples + f * channels;
    float peak = 0.0f;
    for (std::uint32_t c = 0; c < channels; ++c) peak = std::max(peak, std::abs(frame[c]));
    // A peak of 1.9 wants a dip of 0.5, and the gain of 0.5 brings it to 0.95.
    float const wanted = peak > kCeiling ? 1.0f - kCeiling / peak : 0.0f;
    // An equal peak renews the hold as well; a smaller one is already covered by the present dip.
    if (wanted > 0.0f && wanted >= dip) {
      dip = wanted;
      holding = holdFrames;
    } else if (holding > 0) {
      --holding;
    } else if (dip > 0.0f) {
      float const back = dip * release;
      // The release never drops below what this very frame needs.
      dip = std::max(wanted, back < kUnityWithin ? 0.0f : back);
    }
    if (dip == 0.0f) continue;
    float const gain = 1.0f - dip;
    for (std::uint32_t c = 0; c < channels; ++c) frame[c] *= gain;
  }
}

}  // namespace talvoro::audio
