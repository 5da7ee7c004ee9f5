/*
 * Checks the menu table as data, without opening a window. mainMenus and speedItems are flattened
 * into one list by allItems, and the tests walk that list for missing or repeated command numbers,
 * wrong kinds and labels, and shortcuts that clash. The shortcut tests also send each label
 * through the toolkit's own accelerator parser and compare its answer with kit::parseShortcut. The
 * number passed to mainMenus is the skip length in seconds that appears in the player labels.
 */
#include "app/window/menu_table.h"

#include <gtest/gtest.h>
#include <wx/accel.h>
#include <wx/init.h>

#include <map>
#include <set>

#include "app/window/menu_labels.h"
#include "app/window/option_key.h"
#include "kit/shortcut.h"

namespace talvoro::app {
namespace {

// Flattens the menus in order. A speed submenu contributes its speeds first and then its own
// entry, so callers that count or look up commands must allow for submenu and separator entries.
std::vector<MenuItemSpec> allItems() {
  std::vector<MenuItemSpec> items;
  for (auto const& menu : mainMenus(10)) {
    for (auto const& item : menu.items) {
      if (item.kind == ItemKind::speedSubmenu) {
        for (auto const& speed : speedItems()) items.push_back(speed);
      }
      items.push_back(item);
    }
  }
  return items;
}

// Alt and a title's letter opens that menu: a title without a letter, or
// two titles with the same one, leave a menu out of the keyboard's reach.
TEST(MenuTable, EveryMenuTitleHasALetterOfItsOwn) {
  auto const menus = mainMenus(10);
  auto const letters = menuTitleMnemonics(menus);
  EXPECT_EQ(letters.size(), menus.size()) << letters;
  EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), letters.size()) << letters;
}

TEST(MenuTable, EveryCommandNumberHasOneItemExceptHide) {
  // A multiset keeps repeats, so a number used by two items counts 2 and fails, where a set would
  // hide it.
  std::multiset<int> ids;
  for (auto const& item : allItems()) {
    if (item.kind != ItemKind::separator && item.kind != ItemKind::speedSubmenu) ids.insert(item.id);
  }
  for (int id = 6001; id <= 6059; ++id) {
    EXPECT_EQ(ids.count(id), id == command::hideWindow ? 0u : 1u) << id;
  }
  for (int id : {command::settings, command::exit, command::about}) EXPECT_EQ(ids.count(id), 1u) << id;
  // 6001 to 6059 is 59 numbers, less the hide command 58, plus the three named above. The total
  // catches an item whose number lies outside both groups.
  EXPECT_EQ(ids.size(), 58u + 3u);
}

TEST(MenuTable, KindsLabelsAndSpeeds) {
  std::map<int, MenuItemSpec> byId;
  // A later item with the same id replaces an earlier one here; the lookups below rely on each
  // command having one item.
  for (auto const& item : allItems()) byId[item.id] = item;
  for (int id : {command::spatial, command::mixer, command::extraSources}) {
    EXPECT_EQ(byId[id].kind, ItemKind::check) << id;
  }
  std::vector<std::string> speeds;
  for (int id = command::firstSpeed; id <= command::lastSpeed; ++id) {
    EXPECT_EQ(byId[id].kind, ItemKind::radio);
    speeds.push_back(byId[id].label);
  }
  EXPECT_EQ(speeds, (std::vector<std::string>{"0.5\u00d7", "0.75\u00d7", "1\u00d7", "1.25\u00d7", "1.5\u00d7",
                                              "1.75\u00d7", "2\u00d7"}));
  EXPECT_EQ(byId[command::skipBack].label, "Back 10 seconds");
  EXPECT_EQ(mainMenus(30)[3].items[3].label, "Forward 30 seconds");
  // Previous stands before next although its number is the higher one.
  auto const menus = mainMenus(10);
  auto const& player = menus[3].items;
  EXPECT_EQ(player[4].id, command::previousInQueue);
  EXPECT_EQ(player[5].id, command::nextInQueue);
}

class MenuShortcuts : public ::testing::Test {
 protected:
  // The accelerator parser needs the toolkit's base initialised.
  wxInitializer init;
};

TEST_F(MenuShortcuts, EveryShortcutParsesAndNoTwoShareAKeyOnThisPlatform) {
  std::vector<std::pair<int, kit::Shortcut>> seen;
  for (auto const& item : allItems()) {
    if (item.shortcut.empty()) continue;
    auto const parsed = kit::parseShortcut(item.shortcut);
    ASSERT_TRUE(parsed) << item.shortcut;
    // Each new shortcut is compared with the ones before it, so each pair is tested once.
    // Comparing accelerators instead of text also finds two spellings of one key.
    for (auto const& [otherId, other] : seen) {
      EXPECT_FALSE(kit::sameAccelerator(*parsed, other)) << item.id << " and " << otherId << " share a key";
    }
    seen.emplace_back(item.id, *parsed);

    // What the toolkit reads back from the label is the same key, so the
    // menu item really carries the accelerator.
    wxString const label = withShortcut(wxString::FromUTF8(item.label), item.shortcut);
    // Create hands over a new entry that the caller must delete, or null when the label holds no
    // accelerator it can read.
    std::unique_ptr<wxAcceleratorEntry> entry(wxAcceleratorEntry::Create(label));
    ASSERT_TRUE(entry) << label;
    auto const expected = kit::toAcceleratorEntry(*parsed, item.id);
    EXPECT_EQ(entry->GetFlags(), expected.GetFlags()) << label;
    EXPECT_EQ(entry->GetKeyCode(), expected.GetKeyCode()) << label;
  }
}

TEST_F(MenuShortcuts, ItemsWithoutShortcutHaveNoTab) {
  for (auto const& item : allItems()) {
    if (!item.shortcut.empty() || item.kind == ItemKind::separator) continue;
    EXPECT_FALSE(withShortcut(wxString::FromUTF8(item.label), item.shortcut).Contains("\t")) << item.label;
  }
  // A shortcut that can't be parsed leaves the label bare, with no tab and no stray text.
  EXPECT_EQ(withShortcut("Odd", "ctrl+nonsense"), "Odd");
  EXPECT_EQ(skipBackLabel(5).BeforeFirst('\t'), "Back 5 seconds");
}

}  // namespace
}  // namespace talvoro::app
