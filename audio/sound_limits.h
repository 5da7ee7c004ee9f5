// The rates and channel counts a sound may have. Whatever a header claims or
// a decoded frame carries outside them is refused before any buffer is
// sized from it.
#pragma once

#include <cstdint>

namespace talvoro::audio {

inline constexpr std::int64_t minSampleRate = 1000;
inline constexpr std::int64_t maxSampleRate = 384000;
inline constexpr std::int64_t maxChannels = 8;

constexpr bool playableFormat(std::int64_t rate, std::int64_t channels) {
  return rate >= minSampleRate && rate <= maxSampleRate && channels >= 1 && channels <= maxChannels;
}

}  // namespace talvoro::audio
