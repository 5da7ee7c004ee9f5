// The recorder's work on one captured block, on the capture device's thread:
// the peak meter, the gain, and queueing into the ring for the writer.
// Bounded arithmetic per sample; no lock, allocation or system call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/audio/pcm_ring.h"

namespace talvoro::audio {

struct CaptureTarget {
  std::uint32_t channels = 1;
  float gain = 1;  // already limited to 0..2
  std::atomic<float>* level = nullptr;
  std::atomic<bool>* overflowed = nullptr;
  PcmRing* ring = nullptr;
};

// Moves the meter (jumps up, decays by 0.9 per block) and, when `queue`,
// writes the block scaled and limited to -1..1 into the ring; a full ring
// drops the rest of the block and sets `overflowed`.
void captureBlock(CaptureTarget const& target, float const* in, std::size_t frames, bool queue);

}  // namespace talvoro::audio
