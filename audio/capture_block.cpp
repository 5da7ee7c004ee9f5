/*
 * Measures a block's peak after gain for the meter, then copies the block into the ring piece by
 * piece.
 */
#include "audio/capture_block.h"

#include <algorithm>
#include <cmath>

namespace talvoro::audio {

void captureBlock(CaptureTarget const& target, float const* in, std::size_t frames, bool queue) {
  std::size_t const samples = frames * target.channels;
  float const gain = target.gain;
  float peak = 0;
  for (std::size_t i = 0; i < samples; ++i) peak = std::max(peak, std::fabs(in[i]) * gain);
  // A meter at 0.8 followed by a peak of 0.5 shows 0.72, the decayed value.
  target.level->store(std::max(target.level->load() * 0.9f, peak));
  if (frames == 0 || !queue) return;
  std::size_t done = 0;
  while (done < frames) {
    std::size_t room = frames - done;
    // The granted region can be shorter than asked, hence the loop.
    float* region = target.ring->acquireWrite(room);
    if (!region || room == 0) {
      target.overflowed->store(true);
      return;
    }
    float const* from = in + done * target.channels;
    for (std::size_t i = 0; i < room * target.channels; ++i) region[i] = std::clamp(from[i] * gain, -1.0f, 1.0f);
    target.ring->commitWrite(room);
    done += room;
  }
}

}  // namespace talvoro::audio
