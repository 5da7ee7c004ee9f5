// What the desktop is shown for the player's state, as plain values.
#include "app/now_playing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace talvoro::app {
namespace {

// Whether the text is UTF-8 as the bus checks it: no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool busUtf8(std::string const& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto const lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3;
      cp = lead & 0x07u;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      auto const next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      cp = (cp << 6) | (next & 0x3Fu);
    }
    bool const overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// The bus refuses text that is not UTF-8; such a title or name is shown empty.
std::string cleanText(std::string const& s) { return busUtf8(s) ? s : std::string(); }

std::int64_t micros(double seconds) { return static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * 1e6)); }

constexpr int kIdle = 0;
constexpr int kPlaying = 2;

}  // namespace

std::string trackIdOf(std::string const& pondleId) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string path = "/org/talvoro/pondle/p";
  for (char const ch : pondleId) {
    auto const c = static_cast<unsigned char>(ch);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      path += ch;
    } else {
      path += '_';
      path += kHex[c >> 4];
      path += kHex[c & 0x0F];
    }
  }
  return path;
}

mpris::State nowPlayingState(NowPlayingFacts const& facts) {
  mpris::State s;
  // Rate is the real speed: the desktop protocol forbids 0, and the status
  // already says whether it plays.
  s.rate = facts.speed;
  s.canPlay = s.canPause = s.canSeek = s.canGoNext = s.canGoPrevious = facts.loaded;
  if (!facts.loaded || facts.state == kIdle) return s;
  s.status = facts.state == kPlaying ? "Playing" : "Paused";
  s.trackId = trackIdOf(facts.pondleId);
  s.title = cleanText(facts.title);
  s.artist = cleanText(facts.artist);
  s.lengthUs = micros(facts.duration);
  s.positionUs = micros(facts.position);
  return s;
}

}  // namespace talvoro::app
