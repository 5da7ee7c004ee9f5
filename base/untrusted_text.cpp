#include "base/untrusted_text.h"

#include <cstddef>
#include <cstdint>

namespace talvoro {

namespace {

// The length of the character at `at` when it is one that neutraliseControls
// removes, else 0.
std::size_t controlLength(std::string_view text, std::size_t at) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(at);
  if (lead < 0x20) return lead == '\t' || lead == '\n' || lead == '\r' ? 0 : 1;
  if (lead == 0x7F) return 1;
  std::size_t const left = text.size() - at;
  if (lead == 0xC2 && left >= 2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return 2;  // U+0080..U+009F
  if (lead == 0xE2 && left >= 3) {
    unsigned char const second = byte(at + 1);
    unsigned char const third = byte(at + 2);
    if (second == 0x80 && third >= 0xAA && third <= 0xAE) return 3;  // U+202A..U+202E
    if (second == 0x81 && third >= 0xA6 && third <= 0xA9) return 3;  // U+2066..U+2069
  }
  return 0;
}

// The length of a well-formed UTF-8 character at `at`, or 0.
std::size_t utf8Length(std::string_view text, std::size_t at) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(at);
  std::size_t length = 0;
  std::uint32_t lowest = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, lowest = 0x80, code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, lowest = 0x800, code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, lowest = 0x10000, code = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char const next = byte(at + i);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

void appendHex(std::string& out, std::uint32_t value, int digits) {
  constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(value >> shift) & 0xF];
}

}  // namespace

bool neutraliseControls(std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && controlLength(text, at) == 0) ++at;
  if (at == text.size()) return false;
  std::size_t kept = at;
  while (at < text.size()) {
    if (std::size_t const skip = controlLength(text, at)) {
      at += skip;
    } else {
      text[kept++] = text[at++];
    }
  }
  text.resize(kept);
  return true;
}

std::string escapeForLog(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    auto const lead = static_cast<unsigned char>(text[at]);
    if (lead == '\\') {
      out += "\\\\";
      ++at;
    } else if (lead == '\t' || lead == '\n' || lead == '\r') {
      out += lead == '\t' ? "\\t" : lead == '\n' ? "\\n" : "\\r";
      ++at;
    } else if (lead < 0x20 || lead == 0x7F) {
      out += "\\x";
      appendHex(out, lead, 2);
      ++at;
    } else if (std::size_t const length = utf8Length(text, at); length == 0) {
      out += "\\x";
      appendHex(out, lead, 2);
      ++at;
    } else if (controlLength(text, at) != 0) {
      // A C1 control or a bidirectional character: spelled as its code point.
      std::uint32_t code = length == 2 ? (lead & 0x1Fu) : (lead & 0x0Fu);
      for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
      out += "\\u{";
      appendHex(out, code, 4);
      out += '}';
      at += length;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

}  // namespace talvoro
