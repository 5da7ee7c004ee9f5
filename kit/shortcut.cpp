/*
 * Converts shortcuts between text, key code with modifier bits, and the toolkit's accelerator
 * entries. parseShortcut lowers the text, cuts it at "+" and tries each token first as a modifier,
 * then as a key; any token that is neither rejects the whole text. Comparing, building entries and
 * formatting all go through acceleratorFlags, so they agree on what a modifier means. No state is
 * kept between calls.
 */
#include "kit/shortcut.h"

#include <wx/defs.h>

#include <array>

#include "base/ascii.h"

namespace kit {
namespace {

struct NamedKey {
  char const* name;
  std::size_t length;
  int code;
};

constexpr NamedKey key(char const* name, int code) {
  return {name, std::char_traits<char>::length(name), code};
}

// Names must be lower case, since they are matched exactly against lowered text. Single characters
// never get this far, so each name needs at least two. Aliases such as "enter" and "return" share
// a code.
constexpr std::array<NamedKey, 24> kNamedKeys = {{
    key("left", WXK_LEFT),         key("right", WXK_RIGHT),
    key("up", WXK_UP),             key("down", WXK_DOWN),
    key("home", WXK_HOME),         key("end", WXK_END),
    key("pageup", WXK_PAGEUP),     key("pagedown", WXK_PAGEDOWN),
    key("space", 32),              key("enter", 13),
    key("return", 13),             key("escape", 27),
    key("esc", 27),                key("tab", 9),
    key("backspace", 8),           key("delete", 127),
    key("del", 127),               key("insert", WXK_INSERT),
    key("applications", WXK_WINDOWS_MENU), key("menu", WXK_WINDOWS_MENU),
    key("comma", 44),              key("period", 46),
    key("slash", 47),              key("minus", 45),
}};

bool isAsciiAlnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

using talvoro::asciiLower;
using talvoro::asciiUpper;

std::optional<int> keyFromToken(std::string_view token) {
  if (token.size() == 1) {
    // Only printable characters: a control byte or half of a multi-byte
    // character is no key, and the toolkit asserts when asked to name one.
    auto const c = static_cast<unsigned char>(token[0]);
    if (c < 0x20 || c > 0x7E) return std::nullopt;
    // Letters become upper case, the form key codes use: "a" gives 65.
    return isAsciiAlnum(c) ? asciiUpper(c) : c;
  }
  // "f12" gives WXK_F1 + 11. A lone "f" was already taken as the letter, and a token with other
  // characters after the "f" goes on to the table.
  if (token.size() > 1 && token[0] == 'f') {
    auto const digits = token.substr(1);
    bool allDigits = true;
    for (char c : digits) allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
      // Stop as soon as the value is past 24, so a long number cannot overflow.
      int n = 0;
      for (char c : digits) {
        n = n * 10 + (c - '0');
        if (n > 24) return std::nullopt;
      }
      if (n < 1) return std::nullopt;
      return WXK_F1 + n - 1;
    }
  }
  for (auto const& named : kNamedKeys) {
    if (token == std::string_view(named.name, named.length)) return named.code;
  }
  return std::nullopt;
}

std::optional<std::int32_t> modifierFromToken(std::string_view token) {
  if (token == "ctrl" || token == "cmd" || token == "command") return kModCtrl;
  if (token == "alt" || token == "option") return kModAlt;
  if (token == "shift") return kModShift;
  if (token == "rawctrl" || token == "control") return kModRawCtrl;
  return std::nullopt;
}

}  // namespace

// Modifiers and the key may come in any order, and a repeated modifier changes nothing. Exactly
// one key is required. Spaces are not trimmed, so "ctrl + a" fails on the token "ctrl ".
std::optional<Shortcut> parseShortcut(std::string_view text) {
  std::string const lower = asciiLower(text);

  Shortcut result;
  bool haveKey = false;
  std::size_t p = 0;
  // An empty text is one empty token, which fails below.
  do {
    std::string_view token;
    auto const plus = lower.find('+', p);
    // A "+" that is the last character and starts a token is the plus key itself: "ctrl++" gives
    // "ctrl", then "+". Setting p past the size ends the loop.
    if (plus == p && plus + 1 == lower.size()) {
      token = std::string_view(lower).substr(p);
      p = lower.size() + 1;
    } else if (plus == std::string::npos) {
      token = std::string_view(lower).substr(p);
      p = lower.size() + 1;
    } else {
      token = std::string_view(lower).substr(p, plus - p);
      p = plus + 1;
    }
    // Also catches a dangling separator: after "ctrl+" p equals the size, the loop runs once more
    // and finds an empty token.
    if (token.empty()) return std::nullopt;
    if (auto const mod = modifierFromToken(token)) {
      result.modifiers |= *mod;
      continue;
    }
    if (haveKey) return std::nullopt;
    auto const code = keyFromToken(token);
    if (!code) return std::nullopt;
    result.keyCode = *code;
    haveKey = true;
  } while (p <= lower.size());
  if (!haveKey) return std::nullopt;
  return result;
}

int acceleratorFlags(Shortcut const& shortcut) {
  int flags = 0;
  if (shortcut.modifiers & kModAlt) flags |= wxACCEL_ALT;
  if (shortcut.modifiers & kModCtrl) flags |= wxACCEL_CTRL;
  if (shortcut.modifiers & kModShift) flags |= wxACCEL_SHIFT;
  if (shortcut.modifiers & kModRawCtrl) flags |= wxACCEL_RAW_CTRL;
  return flags;
}

// Compares the translated flags, not the stored bits: outside macOS wxACCEL_RAW_CTRL equals
// wxACCEL_CTRL, so "control+a" and "ctrl+a" are the same accelerator there.
bool sameAccelerator(Shortcut const& a, Shortcut const& b) {
  return a.keyCode == b.keyCode && acceleratorFlags(a) == acceleratorFlags(b);
}

wxAcceleratorEntry toAcceleratorEntry(Shortcut const& shortcut, int command) {
  return wxAcceleratorEntry(acceleratorFlags(shortcut), shortcut.keyCode, command);
}

wxString formatShortcut(Shortcut const& shortcut) {
  // The command id plays no part in the text, so 0 will do.
  return toAcceleratorEntry(shortcut, 0).ToString();
}

// Builds a lower-case name of ASCII letters and digits with single underscores between words.
// Other bytes are dropped, including every byte of a non-ASCII character: "Save & Quit" gives
// "save_quit". A label with no ASCII letter or digit gives an empty name.
std::string keyFromLabel(wxString const& label) {
  auto const utf8 = label.utf8_string();
  std::string name;
  for (char ch : utf8) {
    auto const c = static_cast<unsigned char>(ch);
    if (isAsciiAlnum(c)) {
      name.push_back(static_cast<char>(asciiLower(c)));
    } else if (c == ' ' || c == '-' || c == '_') {
      // Skips a separator at the start or right after another, so no name begins with an
      // underscore or doubles one.
      if (!name.empty() && name.back() != '_') name.push_back('_');
    }
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

}  // namespace kit
