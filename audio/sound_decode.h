// Decodes a short sound held in memory (WAV, FLAC or MP3) whole, into
// interleaved 32-bit float frames at a given rate and channel count, so a
// mixer only has to add samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/cancel.h"

namespace talvoro::audio {

struct DecodedSound {
  std::vector<float> samples;  // interleaved
  std::size_t frames = 0;
};

// Errors carry the decoder's words in `message` ("not a WAV, FLAC or MP3
// sound", "damaged data" ...).
Result<DecodedSound> decodeSound(std::span<unsigned char const> bytes, std::uint32_t sampleRate, std::uint32_t channels);

}  // namespace talvoro::audio
