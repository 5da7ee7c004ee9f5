#include "base/untrusted_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace talvoro {

namespace {

// What neutraliseControls does with the character at `at`.
struct Step {
  std::size_t length = 1;  // bytes it covers
  bool remove = false;     // taken out
  bool space = false;      // taken out, a space in its place
};

// The subdivision flags that emoji fonts draw (England, Scotland, Wales):
// the black flag, the region and subdivision spelled in tag letters, and the
// cancel tag. Only these keep their tag characters; in any other place tag
// characters can carry text no one sees, so they go (a flag not listed here
// then shows as the plain black flag, as it would have been drawn anyway).
constexpr std::string_view kBlackFlag = "\xF0\x9F\x8F\xB4";
constexpr std::string_view kSubdivisionFlags[] = {
    "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xA5\xF3\xA0\x81\xAE\xF3\xA0\x81\xA7\xF3\xA0\x81\xBF",
    "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB3\xF3\xA0\x81\xA3\xF3\xA0\x81\xB4\xF3\xA0\x81\xBF",
    "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xB7\xF3\xA0\x81\xAC\xF3\xA0\x81\xB3\xF3\xA0\x81\xBF",
};

// Whether the three bytes at `at` are one of the removed characters of the
// BMP above U+07FF (lead byte E1, E2, E3 or EF).
bool removedThreeByte(unsigned char lead, unsigned char second, unsigned char third) {
  switch (lead) {
    case 0xE1:  // U+115F and U+1160, the Hangul choseong and jungseong fillers
      return second == 0x85 && (third == 0x9F || third == 0xA0);
    case 0xE2:
      if (second == 0x80) {
        return third == 0x8B                      // U+200B zero-width space
               || (third >= 0xAA && third <= 0xAE);  // U+202A..U+202E embeddings and overrides
      }
      if (second == 0x81) {
        return (third >= 0xA0 && third <= 0xA4)     // U+2060 word joiner, U+2061..U+2064 invisible operators
               || (third >= 0xA6 && third <= 0xA9);  // U+2066..U+2069 isolates
      }
      return false;
    case 0xE3:  // U+3164 Hangul filler
      return second == 0x85 && third == 0xA4;
    case 0xEF:  // U+FEFF byte-order mark, U+FFA0 halfwidth Hangul filler
      return (second == 0xBB && third == 0xBF) || (second == 0xBE && third == 0xA0);
    default:
      return false;
  }
}

Step stepAt(std::string_view text, std::size_t at) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(at);
  if (lead < 0x20) return {1, !(lead == '\t' || lead == '\n' || lead == '\r'), false};
  if (lead == 0x7F) return {1, true, false};
  std::size_t const left = text.size() - at;
  if (lead == 0xC2 && left >= 2 && byte(at + 1) >= 0x80 && byte(at + 1) <= 0x9F) return {2, true, false};  // C1
  if (lead >= 0xE1 && lead <= 0xEF && left >= 3) {
    unsigned char const second = byte(at + 1);
    unsigned char const third = byte(at + 2);
    // U+2028 and U+2029 end a line where no line may end; a space keeps
    // the words on either side apart.
    if (lead == 0xE2 && second == 0x80 && (third == 0xA8 || third == 0xA9)) return {3, true, true};
    if (removedThreeByte(lead, second, third)) return {3, true, false};
  }
  if (lead == 0xF0 && text.substr(at).starts_with(kBlackFlag)) {
    for (std::string_view const flag : kSubdivisionFlags)
      if (text.substr(at).starts_with(flag)) return {flag.size(), false, false};
    return {kBlackFlag.size(), false, false};
  }
  // U+E0000..U+E007F, the tag characters.
  if (lead == 0xF3 && left >= 4 && byte(at + 1) == 0xA0 && (byte(at + 2) == 0x80 || byte(at + 2) == 0x81) &&
      (byte(at + 3) & 0xC0) == 0x80)
    return {4, true, false};
  return {};
}

// The length of the character at `at` when it is one that neutraliseControls
// removes, else 0.
std::size_t controlLength(std::string_view text, std::size_t at) {
  Step const step = stepAt(text, at);
  return step.remove ? step.length : 0;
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
  Step step;
  while (at < text.size() && !(step = stepAt(text, at)).remove) at += step.length;
  if (at >= text.size()) return false;
  std::size_t kept = at;
  while (at < text.size()) {
    step = stepAt(text, at);
    if (step.remove) {
      if (step.space) text[kept++] = ' ';
    } else {
      // Moved down in place: `kept` never passes `at`.
      for (std::size_t i = 0; i < step.length && at + i < text.size(); ++i) text[kept + i] = text[at + i];
      kept += std::min(step.length, text.size() - at);
    }
    at += step.length;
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
      // A character the neutraliser takes out: spelled as its code point.
      std::uint32_t code = length == 2 ? (lead & 0x1Fu) : length == 3 ? (lead & 0x0Fu) : (lead & 0x07u);
      for (std::size_t i = 1; i < length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
      out += "\\u{";
      appendHex(out, code, code > 0xFFFF ? 5 : 4);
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
