// Which menu command a key press runs. The toolkit hands a key to the focused
// native control first, whose own bindings (a list's type-ahead on Ctrl+F, a
// text box's Ctrl+U) would take menu shortcuts away; the application matches
// every key against the menu bar's shortcuts before that.
#pragma once

#include <optional>
#include <vector>

namespace talvoro::app {

// A key as pressed: the toolkit's key code (letters upper-case, other
// printable keys their unshifted character), the character it types and the
// modifiers held. Control and the raw Control key are the same key here.
struct MenuKeyPress {
  int keyCode = 0;
  int character = 0;
  bool control = false;
  bool alt = false;
  bool shift = false;
};

// A menu item's shortcut in the same terms, with the item's command.
struct MenuKey {
  int keyCode = 0;
  bool control = false;
  bool alt = false;
  bool shift = false;
  int command = 0;
};

// The command of the first shortcut the press matches: the same key with the
// same modifiers (letters in either case); or, for a shortcut on a symbol
// that needs Shift to type ("Ctrl+?"), the symbol typed with the other
// modifiers the same, Shift aside.
std::optional<int> menuCommandFor(MenuKeyPress const& press, std::vector<MenuKey> const& keys);

}  // namespace talvoro::app
