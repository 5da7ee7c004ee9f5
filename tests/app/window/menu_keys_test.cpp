/*
 * Feeds single key presses to menuCommandFor together with a list of menu keys and checks which
 * command number comes back, if any. One table of presses runs against one shared list that mixes
 * letters, typed characters, arrows and function keys, so each press must also avoid its
 * neighbours' commands. A second test covers key code 0 and an empty list.
 */
#include "app/window/menu_keys.h"

#include <gtest/gtest.h>

namespace talvoro::app {
namespace {

constexpr int kUp = 315;  // the toolkit's code for the Up arrow
constexpr int kF6 = 345;

TEST(MenuKeys, APressRunsTheCommandOfTheShortcutItMatches) {
  // The flags run Control, Alt, Shift, then the command number. Entries 1 and 2 differ by Shift
  // alone, so a match that ignored Shift would give the wrong one of them.
  std::vector<MenuKey> const keys = {
      {'N', true, false, false, 1},   // Ctrl+N
      {'N', true, false, true, 2},    // Ctrl+Shift+N
      {'?', true, false, false, 3},   // Ctrl+?
      {'[', true, false, false, 4},   // Ctrl+[
      {kUp, true, false, true, 5},    // Ctrl+Shift+Up
      {'.', false, true, false, 6},   // Alt+.
      {kF6, false, false, false, 7},  // F6
      {kF6, false, false, true, 8},   // Shift+F6
  };
  struct Case {
    char const* name;
    // A press holds the key code, the character it typed, then Control, Alt and Shift. Ctrl+N
    // types control character 14, so only the key code still names the letter there.
    MenuKeyPress press;
    std::optional<int> command;
  } const cases[] = {
      {"Ctrl+N", {'N', 14, true, false, false}, 1},
      {"a lower-case key code", {'n', 14, true, false, false}, 1},
      {"Shift makes it another shortcut", {'N', 14, true, false, true}, 2},
      {"N alone types a letter", {'N', 'n', false, false, false}, std::nullopt},
      {"Ctrl+Alt+N is none of them", {'N', 14, true, true, false}, std::nullopt},
      // "?" is Shift and slash here; the character names the shortcut.
      {"Ctrl+Shift+/ typing ?", {'/', '?', true, false, true}, 3},
      {"Ctrl+/ types no ?", {'/', '/', true, false, false}, std::nullopt},
      {"Ctrl+? without Control", {'/', '?', false, false, true}, std::nullopt},
      {"Ctrl+[", {'[', '[', true, false, false}, 4},
      {"Ctrl+Shift+Up", {kUp, 0, true, false, true}, 5},
      {"Ctrl+Up is the list's", {kUp, 0, true, false, false}, std::nullopt},
      {"Alt+.", {'.', '.', false, true, false}, 6},
      {"F6", {kF6, 0, false, false, false}, 7},
      {"Shift+F6", {kF6, 0, false, false, true}, 8},
      {"no key at all", {0, 0, true, false, false}, std::nullopt},
  };
  for (auto const& c : cases) EXPECT_EQ(menuCommandFor(c.press, keys), c.command) << c.name;
}

TEST(MenuKeys, AnItemWithoutAKeyMatchesNothing) {
  // Code 0 stands on both sides with equal flags, so a plain comparison would return 9.
  EXPECT_EQ(menuCommandFor({0, 0, false, false, false}, {{0, false, false, false, 9}}), std::nullopt);
  EXPECT_EQ(menuCommandFor({'A', 'a', false, false, false}, {}), std::nullopt);
}

}  // namespace
}  // namespace talvoro::app
