// Which Alt key presses are kept from the menus and shortcuts while a text
// entry has the focus: Alt types no character here, and a shortcut that
// fires from inside a text field surprises the person typing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/window/menu_table.h"

namespace talvoro::app {

struct OptionKeyPress {
  int keyCode = 0;  // the toolkit's key code; letters arrive upper-case
  bool alt = false;
  bool control = false;
  bool focusInTextEntry = false;  // the focused window is a text entry one can type in
};

// The upper-case mnemonic letters of the menu titles ("&File" gives 'F',
// "H&angout" gives 'A'; "&&" is a plain ampersand).
std::string menuTitleMnemonics(std::vector<MenuSpec> const& menus);

// True when the key press is consumed before any menu or shortcut sees it:
// Alt held, Control not held, the focus in a text entry, and the key no menu
// title's mnemonic (those stay the way into the menus from a text field).
// Shift and the other modifiers do not matter.
bool optionKeyConsumed(OptionKeyPress const& key, std::string_view mnemonics);

}  // namespace talvoro::app
