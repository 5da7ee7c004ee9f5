/*
 * Judges interleaved left and right samples, counting loud equal frames across blocks until one
 * verdict falls.
 */
#include "hangout/stage_format.h"

#include <cmath>

namespace talvoro::hangout {

std::optional<std::string> ChannelReport::examine(float const* block, std::size_t frames) {
  if (done) return std::nullopt;
  for (std::size_t i = 0; i < frames; ++i) {
    float const l = block[2 * i];
    float const r = block[2 * i + 1];
    // Sides 0.001 or less apart count as equal: 0.5 against 0.5005 does not decide.
    if (std::abs(l - r) > 0.001f) {
      done = true;
      return "stereo";
    }
    if (std::abs(l) > 0.001f) ++loudEqual;
  }
  if (loudEqual >= 480000) {
    done = true;
    return "mono, as far as 10 s of sound show";
  }
  return std::nullopt;
}

}  // namespace talvoro::hangout
