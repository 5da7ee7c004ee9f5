#include "base/encoding.h"

#include <algorithm>
#include <cstdint>

namespace talvoro {
namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrl[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char kHex[] = "0123456789abcdef";

int base64Value(char c, char const* alphabet) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == alphabet[62]) return 62;
  if (c == alphabet[63]) return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string encode(ByteView bytes, char const* alphabet, bool pad) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t const v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  std::size_t const left = bytes.size() - i;
  if (left == 0) return out;
  std::uint32_t v = std::uint32_t{bytes[i]} << 16;
  if (left == 2) v |= std::uint32_t{bytes[i + 1]} << 8;
  out += alphabet[(v >> 18) & 63];
  out += alphabet[(v >> 12) & 63];
  if (left == 2) out += alphabet[(v >> 6) & 63];
  if (pad) out.append(3 - left, '=');
  return out;
}

// `text` without padding; a group of one character, or unused bits that are
// not zero, are refused so that the text form stays unique.
std::optional<Bytes> decode(std::string_view text, char const* alphabet) {
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 4 * 3 + 2);
  for (std::size_t g = 0; g < text.size(); g += 4) {
    std::size_t const n = std::min<std::size_t>(4, text.size() - g);
    std::uint32_t bits = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      int value = 0;
      if (k < n) {
        value = base64Value(text[g + k], alphabet);
        if (value < 0) return std::nullopt;
      }
      bits = (bits << 6) | static_cast<std::uint32_t>(value);
    }
    if (n == 2 && (bits & 0xFFFF) != 0) return std::nullopt;
    if (n == 3 && (bits & 0xFF) != 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    if (n >= 3) out.push_back(static_cast<std::uint8_t>(bits >> 8));
    if (n == 4) out.push_back(static_cast<std::uint8_t>(bits));
  }
  return out;
}

}  // namespace

std::string toBase64(ByteView bytes) { return encode(bytes, kStandard, true); }

std::optional<Bytes> fromBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  return decode(text.substr(0, text.size() - padding), kStandard);
}

std::string toBase64Url(ByteView bytes) { return encode(bytes, kUrl, false); }

std::optional<Bytes> fromBase64Url(std::string_view text) { return decode(text, kUrl); }

std::string toHex(ByteView bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

std::optional<Bytes> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  Bytes out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int const hi = hexValue(text[i]);
    int const lo = hexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>((hi << 4) | lo));
  }
  return out;
}

}  // namespace talvoro
