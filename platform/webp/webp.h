// Reading WebP pictures. Everything the program knows about the format goes
// through here, so a test can hand it any bytes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/cancel.h"

namespace talvoro::webp {

// Pictures larger than this many pixels are refused before decoding: a few
// bytes of WebP can describe a picture that needs a gigabyte of memory.
inline constexpr std::int64_t kMaxPixels = 4096LL * 4096LL;

struct Image {
  int width = 0;
  int height = 0;
  bool hasAlpha = false;
  // width × height × 4 bytes: red, green, blue, opacity; rows top to bottom.
  std::vector<std::uint8_t> rgba;
};

// Whether the bytes begin like a WebP file ("RIFF", size, "WEBP").
bool looksLikeWebP(std::string_view bytes);

// The decoded picture, or an error with the code "webp" for anything that is
// not a complete, readable WebP picture of at most `maxPixels` pixels.
Result<Image> decode(std::string_view bytes, std::int64_t maxPixels = kMaxPixels);

}  // namespace talvoro::webp
