// Counting the characters of UTF-8 text, and cutting it short between them.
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

// The longest start of UTF-8 text of at most `maxBytes` bytes that ends
// between two characters: a cut never leaves half a character behind.
inline std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  std::size_t end = maxBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace talvoro
