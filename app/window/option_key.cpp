/*
 * Collects the first mnemonic of each menu title and tests Alt key presses against those letters,
 * so that a text entry keeps the rest.
 */
#include "app/window/option_key.h"

namespace talvoro::app {
namespace {

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string menuTitleMnemonics(std::vector<MenuSpec> const& menus) {
  std::string letters;
  for (auto const& menu : menus) {
    auto const& title = menu.title;
    // Stopping one short keeps title[i + 1] valid and ignores a trailing '&'; "A&&B&C" gives 'C'.
    for (std::size_t i = 0; i + 1 < title.size(); ++i) {
      if (title[i] != '&') continue;
      if (title[i + 1] != '&') {
        letters += upperAscii(title[i + 1]);
        break;
      }
      ++i;  // "&&": a plain ampersand
    }
  }
  return letters;
}

bool optionKeyConsumed(OptionKeyPress const& key, std::string_view mnemonics) {
  if (!key.alt || key.control || !key.focusInTextEntry) return false;
  // Tested before the cast to char, which would turn key code 326 into 70, an 'F'.
  bool const ascii = key.keyCode > 0 && key.keyCode < 128;
  if (ascii && mnemonics.find(upperAscii(static_cast<char>(key.keyCode))) != std::string_view::npos) return false;
  return true;
}

}  // namespace talvoro::app
