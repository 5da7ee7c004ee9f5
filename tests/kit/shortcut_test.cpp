/*
 * Checks how shortcut text is parsed, turned into a wxWidgets accelerator and written back, and
 * how a control's name is made from its label. The accelerator tests start from what parseShortcut
 * returns, so if the first table fails, look there before trusting their results.
 */
#include "kit/shortcut.h"

#include <gtest/gtest.h>

#include <optional>

namespace kit {
namespace {

struct ParseCase {
  char const* text;
  std::optional<Shortcut> expected;
};

// Case is ignored, a repeated modifier counts once, and exactly one key must come last. A plus is
// a key only in that last place: "ctrl++" is Ctrl with 43, while "ctrl+" lacks a key. Function
// keys run from f1 to f24, so F24 is 340 + 23 = 363; leading zeros are allowed, and a lone f is
// the letter.
TEST(ShortcutTest, ParsesTheShortcutSyntax) {
  ParseCase const cases[] = {
      {"ctrl+shift+n", Shortcut{kModCtrl | kModShift, 'N'}},
      {"Ctrl+Shift+N", Shortcut{kModCtrl | kModShift, 'N'}},
      {"control+a", Shortcut{kModRawCtrl, 'A'}},
      {"cmd+a", Shortcut{kModCtrl, 'A'}},
      {"command+a", Shortcut{kModCtrl, 'A'}},
      {"option+left", Shortcut{kModAlt, 314}},
      {"rawctrl+tab", Shortcut{kModRawCtrl, 9}},
      {"alt+alt+1", Shortcut{kModAlt, '1'}},
      {"f1", Shortcut{0, 340}},
      {"F24", Shortcut{0, 363}},
      {"f5", Shortcut{0, WXK_F5}},
      {"space", Shortcut{0, 32}},
      {"/", Shortcut{0, 47}},
      {"ctrl++", Shortcut{kModCtrl, 43}},
      {"+", Shortcut{0, 43}},
      {"shift+/", Shortcut{kModShift, 47}},
      {"menu", Shortcut{0, WXK_WINDOWS_MENU}},
      {"ctrl+pagedown", Shortcut{kModCtrl, WXK_PAGEDOWN}},
      {"f", Shortcut{0, 'F'}},
      {"f0", std::nullopt},
      {"f007", Shortcut{0, WXK_F7}},
      {"f25", std::nullopt},
      {"f999999999999", std::nullopt},
      {"f1x", std::nullopt},
      {"ctrl", std::nullopt},
      {"ctrl+shift", std::nullopt},
      {"ctrl+a+b", std::nullopt},
      {"ctrl+", std::nullopt},
      {"ctrl++a", std::nullopt},
      {"+a", std::nullopt},
      {"", std::nullopt},
      {"ctrl+nosuchkey", std::nullopt},
      {"ctrl+\xc3\xa9", std::nullopt},
      // Control bytes and lone high bytes are no keys (naming one asserted).
      {"\x01", std::nullopt},
      {"ctrl+\x1b", std::nullopt},
      {"\t", std::nullopt},
      {"alt+\x7f", std::nullopt},
      {"\xe9", std::nullopt},
      {"ctrl+~", Shortcut{kModCtrl, '~'}},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(parseShortcut(c.text), c.expected) << c.text;
  }
}

// Equality compares the modifiers as written, sameAccelerator what the platform makes of them, so
// two unequal shortcuts can still clash.
TEST(ShortcutTest, RawControlStaysDistinctButCollidesOnThisPlatform) {
  auto const command = *parseShortcut("ctrl+a");
  auto const control = *parseShortcut("rawctrl+a");
  EXPECT_NE(command, control);
  // GTK has one Control key: both give the same accelerator.
  EXPECT_TRUE(sameAccelerator(command, control));
  EXPECT_FALSE(sameAccelerator(command, *parseShortcut("ctrl+shift+a")));
  EXPECT_EQ(toAcceleratorEntry(control, 7).GetFlags(), wxACCEL_CTRL);
  EXPECT_EQ(toAcceleratorEntry(control, 7).GetCommand(), 7);
}

TEST(ShortcutTest, FormattedTextReadsBackAsTheSameAccelerator) {
  for (char const* text : {"ctrl+shift+n", "f5", "alt+left", "ctrl+comma", "shift+f10"}) {
    auto const shortcut = *parseShortcut(text);
    wxString const label = "Item\t" + formatShortcut(shortcut);
    // wxWidgets itself reads the text after the tab, as in a menu label, so the check doesn't rest
    // on parseShortcut alone. Create returns null for text it can't read, and the caller owns the
    // entry.
    auto const entry = wxAcceleratorEntry::Create(label);
    ASSERT_NE(entry, nullptr) << text;
    EXPECT_EQ(entry->GetFlags(), acceleratorFlags(shortcut)) << text;
    EXPECT_EQ(entry->GetKeyCode(), shortcut.keyCode) << text;
    delete entry;
  }
}

// Letters are lowered; a run of spaces, hyphens and underscores becomes one underscore, with none
// left at either end; the ellipsis, apostrophe, & and é vanish. A label with nothing else in it
// gives an empty name.
TEST(ShortcutTest, NamesFromLabels) {
  struct Case {
    wxString label;
    std::string name;
  } const cases[] = {
      {wxString::FromUTF8("Archive bubble\u2026"), "archive_bubble"},
      {"&Save", "save"},
      {"Don't show again", "dont_show_again"},
      {wxString::FromUTF8("\u2026"), ""},
      {wxString::FromUTF8("Sign in\u2026"), "sign_in"},
      {"   Leading", "leading"},
      {"a - b", "a_b"},
      {"Trailing_ -", "trailing"},
      {wxString::FromUTF8("Caf\u00e9 Mix"), "caf_mix"},
  };
  for (auto const& c : cases) EXPECT_EQ(keyFromLabel(c.label), c.name) << c.label;
}

}  // namespace
}  // namespace kit
