// Small WAV files made in memory for the audio tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace talvoro::testing {

// 16-bit PCM; `sample(frame, channel)` gives values in -1..1.
template <typename Sample>
std::vector<unsigned char> makeWav(std::uint32_t rate, std::uint16_t channels, std::uint32_t frames, Sample sample) {
  std::vector<unsigned char> out;
  // Appends the lowest byte first, as WAV requires: put(48000, 4) writes 80 BB 00 00 in hex.
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xff));
  };
  // Size of the samples in bytes at 2 bytes each. It is 32 bits wide, as is the header field, so
  // data + 36 has to stay below 4 GiB.
  std::uint32_t const data = frames * channels * 2;
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // Counts what follows this field: the 44 header bytes less the first 8, plus the samples.
  put(36 + data, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(channels, 2);
  put(rate, 4);
  put(rate * channels * 2, 4);
  put(channels * 2u, 2);
  put(16, 2);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(data, 4);
  // Frames outside and channels inside give the interleaved order. A sample of -1.0 becomes -32767
  // and is written as 01 80.
  for (std::uint32_t f = 0; f < frames; ++f)
    for (std::uint16_t c = 0; c < channels; ++c)
      put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sample(f, c) * 32767.0))), 2);
  return out;
}

inline std::vector<unsigned char> steadyWav(float value, std::uint32_t frames, std::uint32_t rate = 48000) {
  return makeWav(rate, 1, frames, [value](std::uint32_t, int) { return value; });
}

inline std::vector<unsigned char> toneWav(double hz, double seconds, float amplitude = 0.5f) {
  // A fraction of a frame is dropped.
  auto const frames = static_cast<std::uint32_t>(seconds * 48000);
  return makeWav(48000, 1, frames, [=](std::uint32_t f, int) {
    return amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * f / 48000.0));
  });
}

}  // namespace talvoro::testing
