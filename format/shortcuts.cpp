/*
 * Words key combinations, waiting times and import limits, and derives file names and extensions
 * for saved audio. Both shortcut functions go through one splitter and one table of key names. The
 * limit texts share waitUntil, where no result means no wait, and waitWords, which picks the unit.
 * importRefusal first decides whether an import may go ahead and otherwise takes its reason from
 * importLimitText. Times are compared as whole seconds, so both arguments must come from the same
 * clock.
 */
#include "format/shortcuts.h"

#include <array>
#include <vector>

#include "format/time.h"

namespace talvoro::format {

namespace {

// Lowers the letters of the first argument alone, so the second must already be in lower case, as
// the key names in the table are.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

struct KeyWord {
  std::string_view part;
  std::string_view macWritten, macSpoken, otherWritten, otherSpoken;
};

constexpr std::array<KeyWord, 5> kKeyWords{{
    {"ctrl", "Cmd", "Command", "Ctrl", "Control"},
    {"rawctrl", "Control", "Control", "Ctrl", "Control"},
    {"alt", "Option", "Option", "Alt", "Alt"},
    {"shift", "Shift", "Shift", "Shift", "Shift"},
    {"enter", "Return", "Return", "Enter", "Enter"},
}};

std::string wordShortcut(std::string_view text, Platform platform, bool spoken) {
  std::vector<std::string_view> parts;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A plus where a key name should begin is the key itself: "ctrl++" gives "ctrl" and "+".
    // Moving on by two also passes the separator that may follow it.
    if (text[pos] == '+') {
      parts.push_back(text.substr(pos, 1));  // the plus key itself
      pos += 2;
      continue;
    }
    const std::size_t end = text.find('+', pos);
    parts.push_back(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }

  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += spoken ? " " : "+";
    // A part that isn't in the table, such as "r" or "F5", keeps its own spelling.
    std::string_view word = parts[i];
    for (const auto& key : kKeyWords) {
      if (!equalsIgnoringCase(parts[i], key.part)) continue;
      if (platform == Platform::Mac) {
        word = spoken ? key.macSpoken : key.macWritten;
      } else {
        word = spoken ? key.otherSpoken : key.otherWritten;
      }
      break;
    }
    out += word;
  }
  return out;
}

std::string waitWords(std::int64_t seconds) {
  if (seconds <= 59) return speakCount(seconds, "second");
  // Rounds up so that the wait is not understated: 61 seconds are "2 minutes". Minutes are used up
  // to 5,400 seconds, which is "90 minutes".
  const std::int64_t minutes = seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
  if (seconds <= 5'400) return speakCount(minutes, "minute");
  // Rounds up again from the rounded minutes: 5,401 seconds make 91 minutes and so "2 hours".
  const std::int64_t hours = minutes / 60 + (minutes % 60 != 0 ? 1 : 0);
  return speakCount(hours, "hour");
}

// The wait until `at`, or none when `at` is absent or not later than `now`.
std::optional<std::int64_t> waitUntil(std::optional<std::int64_t> at, std::int64_t now) {
  if (!at || *at <= now) return std::nullopt;
  std::int64_t wait = 0;
  // The time is later than now at this point, so an overflow can only be upwards and the largest
  // value stands in for it.
  if (__builtin_sub_overflow(*at, now, &wait)) wait = INT64_MAX;
  return wait;
}

bool isReserved(std::string_view stem) {
  std::string upper(stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  // The length is tested first so that the fourth character exists when it is read. COM1 to COM9
  // and LPT1 to LPT9 match; COM0 and COM10 don't.
  return upper.size() == 4 && (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) &&
         upper[3] >= '1' && upper[3] <= '9';
}

}  // namespace

std::string writtenShortcut(std::string_view shortcut, Platform platform) {
  if (platform == Platform::Other) return std::string(shortcut);
  return wordShortcut(shortcut, platform, false);
}

std::string spokenShortcut(std::string_view shortcut, Platform platform) {
  return wordShortcut(shortcut, platform, true);
}

std::string waitText(std::int64_t seconds) { return waitWords(seconds < 2 ? 1 : seconds); }

std::string postingLimitText(std::optional<std::int64_t> allowedAt, std::int64_t now) {
  const auto wait = waitUntil(allowedAt, now);
  if (!wait) return {};
  return "You can post again in " + waitWords(*wait) + ".";
}

std::string importLimitText(std::int64_t limit, std::int64_t used,
                            std::optional<std::int64_t> allowedAt, std::int64_t now) {
  // The order matters: a plan without imports hides any wait, and a running wait hides the count.
  if (limit < 1) return "Importing from links isn't part of your plan.";
  if (const auto wait = waitUntil(allowedAt, now)) {
    return "You can import again in " + waitWords(*wait) + ".";
  }
  std::int64_t left = 0;
  // The limit is at least 1 here, so the subtraction overflows only for a very low negative count
  // of used imports.
  if (__builtin_sub_overflow(limit, used, &left)) left = used < 0 ? INT64_MAX : 0;
  if (left < 0) left = 0;
  return std::to_string(left) + " of " + std::to_string(limit) + " imports left today.";
}

std::string importRefusal(std::int64_t limit, std::int64_t used,
                          std::optional<std::int64_t> allowedAt, std::int64_t now) {
  if (!waitUntil(allowedAt, now) && used < limit) return {};
  // With no wait and 5 of 5 used, the reason reads "0 of 5 imports left today."
  return importLimitText(limit, used, allowedAt, now);
}

std::string fileNameFrom(std::string_view title, std::string_view fallback) {
  constexpr std::string_view kUnsafe = "\\/:*?\"<>|";
  std::string name;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < title.size(); ++i) {
    const auto byte = static_cast<unsigned char>(title[i]);
    // Bytes from 0x80 to 0xBF continue a UTF-8 character; any other byte begins one.
    const bool starts = byte < 0x80 || byte > 0xBF;
    if (starts) {
      const std::size_t width = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
      // Both limits are tested at a character's first byte and with its full width, so the cut
      // doesn't split it. With 199 bytes written, a two-byte character ends the name.
      if (characters + 1 > 100 || name.size() + width > 200) break;
      ++characters;
    }
    if (byte < 0x20 || byte == 0x7F || byte == ' ' || kUnsafe.find(title[i]) != std::string_view::npos) {
      // A run of spaces, control and unsafe characters shrinks to one space: "A / B" becomes "A
      // B".
      if (!name.empty() && name.back() != ' ') name += ' ';
    } else {
      name += title[i];
    }
  }
  const std::size_t last = name.find_last_not_of(". ");
  // Nothing but dots and spaces is left, so the fallback is returned as it was given.
  if (last == std::string::npos) return std::string(fallback);
  name.erase(last + 1);
  name.erase(0, name.find_first_not_of(". "));
  if (isReserved(std::string_view(name).substr(0, name.find('.')))) name += " audio";
  return name;
}

std::string urlExtension(std::string_view address) {
  // Query and fragment go first, since they may hold slashes and dots of their own.
  address = address.substr(0, address.find_first_of("#?"));
  const std::size_t slash = address.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  // No dot, a leading dot as in ".mp3", or a final dot means no extension.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return {};
  const std::string_view extension = last.substr(dot + 1);
  if (extension.size() > 5) return {};
  std::string out = ".";
  for (const char c : extension) {
    const bool digit = c >= '0' && c <= '9';
    const bool upper = c >= 'A' && c <= 'Z';
    // One character outside ASCII letters and digits rejects the whole extension instead of
    // shortening it.
    if (!digit && !upper && !(c >= 'a' && c <= 'z')) return {};
    out += upper ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace talvoro::format
