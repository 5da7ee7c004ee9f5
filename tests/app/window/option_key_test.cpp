/*
 * Checks two functions that work as a pair: menuTitleMnemonics collects the letters that open
 * menus, and optionKeyConsumed uses them to decide whether an Alt press in a text entry is
 * swallowed. A press on a menu's letter must pass through so that the menu still opens.
 */
#include "app/window/option_key.h"

#include <gtest/gtest.h>

namespace talvoro::app {
namespace {

TEST(MenuTitleMnemonics, TheMainMenusGiveTheirTitleLetters) {
  // One upper-case letter per title, in menu order.
  EXPECT_EQ(menuTitleMnemonics(mainMenus(10)), "FVGPAH");
}

TEST(MenuTitleMnemonics, ADoubledAmpersandIsNoMnemonic) {
  // In "Save && &quit" the doubled ampersand is skipped as a pair and the next one gives Q. "A&&B"
  // has no mnemonic, and in "Trailing&" no letter follows.
  std::vector<MenuSpec> const menus = {{"Save && &quit", {}}, {"A&&B", {}}, {"&edit", {}}, {"Trailing&", {}}};
  EXPECT_EQ(menuTitleMnemonics(menus), "QE");
}

TEST(OptionKey, ConsumedOnlyWithAltWithoutControlInATextEntryAndNoMenuMnemonic) {
  constexpr int left = 314;  // the toolkit's code for the Left arrow
  struct Case {
    char const* name;
    // The flags are Alt, Control and whether a text entry has the focus. Shift has no value here,
    // so Alt+Shift+Left is tested as Alt+Left.
    OptionKeyPress key;
    bool consumed;
  } const cases[] = {
      // Alt+Shift+Left skips back in the player: it must not fire while typing.
      {"Alt+Shift+Left in a text entry", {left, true, false, true}, true},
      {"Alt+E in a text entry", {'E', true, false, true}, true},
      {"Alt+1 in a text entry", {'1', true, false, true}, true},
      {"Alt+F opens the File menu", {'F', true, false, true}, false},
      {"Alt+V", {'V', true, false, true}, false},
      {"Alt+G", {'G', true, false, true}, false},
      {"Alt+P", {'P', true, false, true}, false},
      {"Alt+A (Hangout)", {'A', true, false, true}, false},
      {"Alt+H", {'H', true, false, true}, false},
      {"a lower-case mnemonic code", {'f', true, false, true}, false},
      {"Control+Alt+E is left to the shortcuts", {'E', true, true, true}, false},
      {"Alt+E with a list focused", {'E', true, false, false}, false},
      {"Alt+Shift+Left with a list focused", {left, true, false, false}, false},
      {"E without Alt", {'E', false, false, true}, false},
      {"Control+Left without Alt", {left, false, true, true}, false},
  };
  auto const mnemonics = menuTitleMnemonics(mainMenus(10));
  for (auto const& c : cases) EXPECT_EQ(optionKeyConsumed(c.key, mnemonics), c.consumed) << c.name;
}

}  // namespace
}  // namespace talvoro::app
