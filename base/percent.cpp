/*
 * Both encoders go byte by byte and share one escape writer, so a UTF-8 character of two bytes
 * becomes two escapes: "é" gives %C3%A9.
 */
#include "base/percent.h"

namespace talvoro {
namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

void append(std::string& out, unsigned char byte) {
  out += '%';
  out += kUpperHex[byte >> 4];
  out += kUpperHex[byte & 0x0F];
}

}  // namespace

std::string percentEncode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char const ch : text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could be negative and pass
    // for control bytes in such comparisons.
    auto const c = static_cast<unsigned char>(ch);
    bool const plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      append(out, c);
    }
  }
  return out;
}

std::string percentEncodeControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char const ch : text) {
    auto const c = static_cast<unsigned char>(ch);
    // '%' is left alone, so an address already encoded is not encoded twice: "%20" stays "%20".
    if (c < 0x20 || c == 0x7F || c == '"') {
      append(out, c);
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace talvoro
