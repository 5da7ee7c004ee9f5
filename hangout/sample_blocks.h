// Small steps the capture chain shares: float samples to 16 bits, and
// dropping the oldest frames of a ring whose reader fell behind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace talvoro::audio {
class PcmRing;
}

namespace talvoro::hangout {

// A float sample as 16 bits at a full scale of +/-32767, rounded half away
// from zero; beyond +/-1 gives the full scale.
std::int16_t toSample16(float sample);

// Consumer side: drops up to `frames` of the oldest frames waiting.
void dropOldest(audio::PcmRing& ring, std::size_t frames);

}  // namespace talvoro::hangout
