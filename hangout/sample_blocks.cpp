/*
 * Holds two stateless helpers, one scaling float samples and one discarding unread ring frames.
 */
#include "hangout/sample_blocks.h"

#include <cmath>

#include "platform/audio/pcm_ring.h"

namespace talvoro::hangout {

std::int16_t toSample16(float sample) {
  if (sample < -1.0f) return -32767;
  if (sample > 1.0f) return 32767;
  return static_cast<std::int16_t>(std::lround(sample * 32767.0f));
}

void dropOldest(audio::PcmRing& ring, std::size_t frames) {
  while (frames > 0) {
    std::size_t piece = frames;
    ring.acquireRead(piece);
    // A read may grant less than asked, hence the loop; zero means nothing is left.
    if (piece == 0) return;
    ring.commitRead(piece);
    frames -= piece;
  }
}

}  // namespace talvoro::hangout
