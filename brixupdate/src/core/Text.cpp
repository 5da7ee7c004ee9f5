/*
 * Checks and measures UTF-8 byte by byte, and converts between paths and text without changing the
 * encoding.
 */
#include "brixupdate/src/core/Text.h"

namespace brixupdate {

bool isValidUtf8(std::string_view text) {
  auto const* p = reinterpret_cast<unsigned char const*>(text.data());
  std::size_t const n = text.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char const lead = p[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // C0 and C1 are left out because they could only begin overlong forms, so two-byte sequences
    // need no range check later.
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
      cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      cp = lead & 0x07;
    } else {
      return false;
    }
    // Keeps the reads of p[i + k] inside the text when a sequence is cut short.
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char const c = p[i + k];
      if (c < 0x80 || c > 0xBF) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // E0 80 80 decodes to 0 and is refused as overlong; ED A0 80 decodes to the surrogate D800.
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

std::uint64_t utf16Length(std::string_view text) {
  std::uint64_t count = 0;
  for (char ch : text) {
    auto const c = static_cast<unsigned char>(ch);
    // Continuation bytes add nothing, and a four-byte lead counts twice for its surrogate pair: F0
    // 9F 98 80 gives 2.
    if (c < 0x80 || c > 0xBF) ++count;
    if (c >= 0xF0) ++count;
  }
  return count;
}

std::string toUtf8(std::filesystem::path const& path) { return path.native(); }

std::string toGenericUtf8(std::filesystem::path const& path) { return path.generic_string(); }

std::filesystem::path pathFromUtf8(std::string_view text) {
  return std::filesystem::path(std::string(text));
}

}  // namespace brixupdate
