/*
 * Checks small functions that need no window: plain values go in and the result is compared,
 * mostly from a table. They cover sizer flags, key meanings, colour mixing, breadcrumb text, row
 * selection and the offset between a list of names and the entries shown for it.
 */
#include "kit/rules.h"

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/sizer.h>

namespace kit {
namespace {

// wxEXPAND goes because it would stretch the control instead of centring it. A top border without
// a bottom one goes too, as it would push the control off the row's centre line; wxTOP | wxBOTTOM
// is even and stays.
TEST(RulesTest, RowFlagsKeepControlsCentredAndUnstretched) {
  struct Case {
    int in;
    int out;
  } const cases[] = {
      {wxEXPAND | wxALL, wxALL | wxALIGN_CENTER_VERTICAL},
      {wxLEFT | wxRIGHT | wxTOP, wxLEFT | wxRIGHT | wxALIGN_CENTER_VERTICAL},
      {wxTOP | wxBOTTOM, wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL},
      {0, wxALIGN_CENTER_VERTICAL},
  };
  for (auto const& c : cases) EXPECT_EQ(rowFlags(c.in), c.out) << c.in;
}

// Each key goes through all four predicates, so a row also checks those that must turn it down. No
// row expects more than one true: a key has at most one meaning here.
TEST(RulesTest, KeyRules) {
  struct Case {
    int key;
    int mods;
    bool escape;
    bool help;
    bool refresh;
    bool menu;
  } const cases[] = {
      {WXK_ESCAPE, wxMOD_NONE, true, false, false, false},
      {WXK_ESCAPE, wxMOD_SHIFT, false, false, false, false},
      {WXK_ESCAPE, wxMOD_CONTROL, false, false, false, false},
      {WXK_ESCAPE, wxMOD_ALT, false, false, false, false},
      {WXK_ESCAPE, wxMOD_META, false, false, false, false},
      {'R', wxMOD_CMD, false, false, true, false},
      {'R', wxMOD_CMD | wxMOD_SHIFT, false, false, false, false},
      {'R', wxMOD_NONE, false, false, false, false},
      {WXK_F5, wxMOD_NONE, false, false, true, false},
      {WXK_F5, wxMOD_SHIFT, false, false, false, false},
      {WXK_F1, wxMOD_NONE, false, true, false, false},
      {WXK_F1, wxMOD_SHIFT, false, false, false, false},
      {'/', wxMOD_CMD | wxMOD_SHIFT, false, true, false, false},
      {'?', wxMOD_CMD | wxMOD_SHIFT, false, true, false, false},
      {'/', wxMOD_SHIFT, false, false, false, false},
      {WXK_MENU, wxMOD_NONE, false, false, false, true},
      {WXK_WINDOWS_MENU, wxMOD_NONE, false, false, false, true},
      {WXK_F10, wxMOD_SHIFT, false, false, false, true},
      {WXK_F10, wxMOD_NONE, false, false, false, false},
      {WXK_RETURN, wxMOD_RAW_CONTROL, false, false, false, true},
      {WXK_NUMPAD_ENTER, wxMOD_RAW_CONTROL, false, false, false, true},
      {WXK_RETURN, wxMOD_NONE, false, false, false, false},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(isPlainEscape(c.key, c.mods), c.escape) << c.key << "/" << c.mods;
    EXPECT_EQ(isHelpKeyCode(c.key, c.mods), c.help) << c.key << "/" << c.mods;
    EXPECT_EQ(isRefreshKeyCode(c.key, c.mods), c.refresh) << c.key << "/" << c.mods;
    EXPECT_EQ(isContextMenuKey(c.key, c.mods), c.menu) << c.key << "/" << c.mods;
  }
}

// The step is 1 forward, -1 back, and 0 for a key that is not a page move of the tabs.
TEST(RulesTest, PageKeys) {
  struct {
    int key;
    int mods;
    int step;
  } const cases[] = {
      {WXK_PAGEDOWN, wxMOD_CONTROL, 1},
      {WXK_PAGEUP, wxMOD_CONTROL, -1},
      {WXK_PAGEDOWN, wxMOD_NONE, 0},                   // a list's or a slider's own page move
      {WXK_PAGEDOWN, wxMOD_CONTROL | wxMOD_SHIFT, 0},  // selects in a text
      {WXK_PAGEUP, wxMOD_CONTROL | wxMOD_ALT, 0},      // GTK moves the tab with it
      {WXK_TAB, wxMOD_CONTROL, 0},                     // GTK moves the focus out of the notebook with it
      {WXK_NUMPAD_PAGEDOWN, wxMOD_CONTROL, 0},
  };
  for (auto const& c : cases) EXPECT_EQ(pageStepOfKey(c.key, c.mods), c.step) << c.key << "/" << c.mods;
}

// The values fit seven parts of the first channel to three of the second, rounded down: 255 * 3 /
// 10 = 76.5 gives 76, and 10 with 20 gives 7 + 6 = 13.
TEST(RulesTest, DimmedDescriptionColour) {
  EXPECT_EQ(dimChannel(0, 255), 76);
  EXPECT_EQ(dimChannel(255, 0), 178);
  EXPECT_EQ(dimChannel(255, 255), 255);
  EXPECT_EQ(dimChannel(10, 20), 13);
}

// An empty title adds neither text nor separator, so no separator stands at an end or twice in a
// row.
TEST(RulesTest, BreadcrumbSkipsEmptyTitles) {
  wxString const sep = wxString::FromUTF8("  \u203A  ");
  EXPECT_EQ(breadcrumb({"Home", "", "Profile"}), "Home" + sep + "Profile");
  EXPECT_EQ(breadcrumb({"", "A", "B", ""}), "A" + sep + "B");
  EXPECT_EQ(breadcrumb({"", ""}), "");
}

// The old row is kept if it still exists, else the last row is taken: row 4 of 3 becomes 2. With
// no rows, or none selected before, nothing is selected.
TEST(RulesTest, NearestRowAfterRefresh) {
  struct Case {
    std::optional<std::size_t> before;
    std::size_t count;
    std::optional<std::size_t> after;
  } const cases[] = {
      {2, 5, 2}, {4, 3, 2}, {0, 0, std::nullopt}, {std::nullopt, 4, std::nullopt}, {3, 4, 3},
  };
  for (auto const& c : cases) EXPECT_EQ(nearestRow(c.before, c.count), c.after);
}

// Entry 0 is the automatic one, so names[i] is shown at i + 1. It stands for the empty name and
// for a name not found. A name given twice resolves to its first place: nameAt gives "speaker" for
// 3, yet nameIndex gives 1 for "speaker".
TEST(RulesTest, NameLists) {
  std::vector<std::string> const names = {"speaker", "Caf\xc3\xa9", "speaker"};
  auto const shown = namesAfter("Automatic", names);
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], "Automatic");
  EXPECT_EQ(shown[2], wxString::FromUTF8("Caf\u00e9"));
  EXPECT_EQ(nameIndex(names, ""), 0);
  EXPECT_EQ(nameIndex(names, "speaker"), 1);
  EXPECT_EQ(nameIndex(names, "Caf\xc3\xa9"), 2);
  EXPECT_EQ(nameIndex(names, "missing"), 0);
  EXPECT_EQ(nameAt(names, 0), "");
  EXPECT_EQ(nameAt(names, -1), "");
  EXPECT_EQ(nameAt(names, 3), "speaker");
  EXPECT_EQ(nameAt(names, 4), "");
}

}  // namespace
}  // namespace kit
