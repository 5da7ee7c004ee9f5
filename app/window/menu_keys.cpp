#include "app/window/menu_keys.h"

namespace talvoro::app {
namespace {

int upperAscii(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

bool isAlnum(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A printable symbol other than a letter or digit: one that may need Shift
// to type, so the character typed names it better than the key.
bool isSymbol(int c) { return c > ' ' && c < 127 && !isAlnum(c); }

bool matches(MenuKeyPress const& press, MenuKey const& key) {
  if (press.control != key.control || press.alt != key.alt) return false;
  if (upperAscii(press.keyCode) == upperAscii(key.keyCode) && press.shift == key.shift) return true;
  return isSymbol(key.keyCode) && press.character == key.keyCode;
}

}  // namespace

std::optional<int> menuCommandFor(MenuKeyPress const& press, std::vector<MenuKey> const& keys) {
  if (press.keyCode == 0) return std::nullopt;
  for (auto const& key : keys) {
    if (key.keyCode != 0 && matches(press, key)) return key.command;
  }
  return std::nullopt;
}

}  // namespace talvoro::app
