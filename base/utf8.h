// Counting the characters of UTF-8 text.
#pragma once

#include <cstddef>
#include <string_view>

namespace talvoro {

// The characters of UTF-8 text: every byte but a continuation byte starts one.
inline std::size_t utf8Characters(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

}  // namespace talvoro
