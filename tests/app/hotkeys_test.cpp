/*
 * Checks the two halves of global hotkeys: the functions that turn text into a Hotkey, a set of
 * modifier bits with a key code, and back, and GlobalHotkeys, which keeps a combination and an on
 * switch for each action in the configuration. The functions need no set-up. The GlobalHotkeys
 * tests run on a configuration file in a temporary folder and without a window, so they look at
 * stored and reported state, never at a key press.
 */
#include "app/hotkeys.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <wx/fileconf.h>
#include <wx/init.h>

#include "tests/support/temp_dir.h"

namespace talvoro::app {
namespace {

constexpr std::uint32_t A = hotkeyAlt, C = hotkeyCtrl, S = hotkeyShift, W = hotkeyWin;

// A stored key is matched against the toolkit's key codes: a name that maps
// to another number is a hotkey no key press ever makes.
TEST(Hotkeys, KeyNamesGiveTheToolkitsKeyCodes) {
  struct Case {
    char const* name;
    std::int32_t code;
  } const cases[] = {
      {"a", 'A'},          {"z", 'Z'},          {"0", '0'},          {"9", '9'},
      {"f1", WXK_F1},      {"f12", WXK_F12},    {"left", WXK_LEFT},  {"right", WXK_RIGHT},
      {"up", WXK_UP},      {"down", WXK_DOWN},  {"home", WXK_HOME},  {"end", WXK_END},
      {"pageup", WXK_PAGEUP}, {"pagedown", WXK_PAGEDOWN}, {"insert", WXK_INSERT}, {"delete", WXK_DELETE},
      {"space", WXK_SPACE},
  };
  // Letters carry the code of the capital, so "ctrl+alt+a" must give 65 and not 97.
  for (auto const& c : cases) EXPECT_EQ(parseHotkey(std::string("ctrl+alt+") + c.name), (Hotkey{C | A, c.code})) << c.name;
}

struct ParseCase {
  char const* text;
  std::optional<Hotkey> expected;
};

class ParseTable : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, Parses) { EXPECT_EQ(parseHotkey(GetParam().text), GetParam().expected) << GetParam().text; }

// Case and order of the parts do not matter, a modifier may be repeated, and there must be exactly
// one key. An empty part or a space refuses the whole text, even in "page up". The bare numbers
// pin the modifier bits, which the names alone would not: 7 is Ctrl, Alt and Shift, and 10 is Ctrl
// (2) with Windows (8).
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseTable,
    ::testing::Values(ParseCase{"Ctrl+Alt+Shift+R", Hotkey{7, 82}},
                      ParseCase{"control+windows+pageup", Hotkey{10, 366}},
                      ParseCase{"r+ctrl+shift", Hotkey{C | S, 'R'}},
                      ParseCase{"ctrl+ctrl+alt+f12", Hotkey{C | A, 351}},
                      ParseCase{"win+space", Hotkey{W, 32}},
                      ParseCase{"ctrl+alt", std::nullopt},
                      ParseCase{"ctrl++r", std::nullopt},
                      ParseCase{"ctrl+r+", std::nullopt},
                      ParseCase{"a+b", std::nullopt},
                      ParseCase{"ctrl+alt+f13", std::nullopt},
                      ParseCase{"ctrl+alt+page up", std::nullopt},
                      ParseCase{" ctrl+r", std::nullopt},
                      ParseCase{"ctrl + r", std::nullopt},
                      ParseCase{"", std::nullopt},
                      // Bytes above 0x7F are no key and must not upset the case folding.
                      ParseCase{"ctrl+alt+\xc3\x84", std::nullopt},
                      ParseCase{"\xff+ctrl", std::nullopt}));

TEST(Hotkeys, StoredTextRoundTripsForEveryKey) {
  EXPECT_EQ(hotkeyText(*parseHotkey("R+Shift+Alt+Ctrl")), "ctrl+alt+shift+r");
  for (auto const& key : hotkeyKeys()) {
    // Parsing takes a key with no modifier too; whether a combination may be used is for
    // hotkeyAllowed to say.
    for (std::uint32_t mods : {0u, C, A | S, C | A | S | W}) {
      Hotkey const h{mods, key.code};
      EXPECT_EQ(parseHotkey(hotkeyText(h)), h) << hotkeyText(h);
    }
  }
  // Modifiers without a key keep the trailing plus, while a code that is no known key gives no
  // text at all.
  EXPECT_EQ(hotkeyText(Hotkey{C | A, 0}), "ctrl+alt+");
  EXPECT_EQ(hotkeyText(Hotkey{0, 9999}), "");
}

TEST(Hotkeys, DescriptionsForPeople) {
  EXPECT_EQ(describeHotkey(*parseHotkey("ctrl+alt+shift+r")), "Ctrl+Alt+Shift+R");
  EXPECT_EQ(describeHotkey(Hotkey{W, 314}), "Windows+Left");
  EXPECT_EQ(describeHotkey(Hotkey{W, 366}), "Windows+Page Up");
  EXPECT_EQ(describeHotkey(Hotkey{C, 0}), "Ctrl+");
}

// The Windows key is enough alone; otherwise it takes two modifiers, so Ctrl+Q, Shift+F5 (344) and
// F5 alone are refused. Code 0 means no key and is refused even with two modifiers.
TEST(Hotkeys, AllowedCombinations) {
  struct Case {
    Hotkey hotkey;
    bool allowed;
  } const cases[] = {
      {{C | A, '9'}, true},  {{A | S, 340}, true}, {{W, 32}, true},  {{C | S, 344}, true},
      {{C, 'Q'}, false},     {{0, 344}, false},    {{S, 344}, false}, {{C | A, 0}, false},
  };
  for (auto const& c : cases) EXPECT_EQ(hotkeyAllowed(c.hotkey), c.allowed) << hotkeyText(c.hotkey);
}

TEST(Hotkeys, ActionsTable) {
  auto const& actions = globalActions();
  ASSERT_EQ(actions.size(), 8u);
  for (std::size_t i = 0; i < actions.size(); ++i) {
    // The table is in the order of the enum, so an action's value is also its index.
    EXPECT_EQ(static_cast<std::size_t>(actions[i].action), i);
    auto const parsed = parseHotkey(actions[i].defaultKeys);
    ASSERT_TRUE(parsed) << actions[i].defaultKeys;
    // An unusable stored key falls back to the default, so the defaults must pass the check
    // themselves.
    EXPECT_TRUE(hotkeyAllowed(*parsed));
    EXPECT_EQ(actions[i].defaultOn, i == 0);
  }
  EXPECT_STREQ(actions[7].label, "Read the last announcement");
}

class GlobalHotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* config = new wxFileConfig("talvoro-test", "", (dir / "prefs.ini").string(), "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
  }
  // Runs before the members are destroyed, so the configuration goes before its folder and before
  // wxWidgets is closed down.
  void TearDown() override { delete wxConfigBase::Set(nullptr); }

  wxInitializer init;
  testing::TempDir dir;
};

TEST_F(GlobalHotkeysTest, StoredValuesAreReadAndInvalidKeysFallBackToTheDefault) {
  auto* config = wxConfigBase::Get();
  config->Write("/Hotkeys/PlayPause/Keys", "ctrl+p");  // one modifier: not allowed
  config->Write("/Hotkeys/PlayPause/On", true);
  config->Write("/Hotkeys/Next/Keys", "nonsense");
  config->Write("/Hotkeys/ReadLast/Keys", "win+f5");
  config->Write("/Hotkeys/ShowHide/On", false);

  GlobalHotkeys hotkeys(nullptr, [](GlobalAction) {});
  EXPECT_FALSE(GlobalHotkeys::available());
  auto const& play = hotkeys.state(GlobalAction::PlayPause);
  // Only the keys fall back: the stored switch stays on although its combination was refused.
  EXPECT_EQ(play.hotkey, *parseHotkey("ctrl+alt+shift+p"));
  EXPECT_TRUE(play.on);
  EXPECT_EQ(hotkeys.state(GlobalAction::Next).hotkey, *parseHotkey("ctrl+alt+shift+right"));
  EXPECT_EQ(hotkeys.state(GlobalAction::ReadLast).hotkey, (Hotkey{W, 344}));
  EXPECT_FALSE(hotkeys.state(GlobalAction::ShowHide).on);
  EXPECT_FALSE(hotkeys.state(GlobalAction::HangoutMute).on);
  // Nothing is written back at start.
  EXPECT_EQ(config->Read("/Hotkeys/PlayPause/Keys"), "ctrl+p");
}

TEST_F(GlobalHotkeysTest, SetSavesAndNotifiesResetRestoresDefaults) {
  GlobalHotkeys hotkeys(nullptr, [](GlobalAction) {});
  int changes = 0;
  hotkeys.onChange = [&] { ++changes; };
  std::string error = "untouched";
  ASSERT_TRUE(hotkeys.set(GlobalAction::Next, true, Hotkey{C | S, 'N'}, &error));
  EXPECT_EQ(error, "untouched");
  EXPECT_EQ(changes, 1);
  auto* config = wxConfigBase::Get();
  EXPECT_EQ(config->Read("/Hotkeys/Next/Keys"), "ctrl+shift+n");
  // The fallback is the opposite of the value expected, here and after the reset, so a missing
  // entry fails the check.
  EXPECT_TRUE(config->ReadBool("/Hotkeys/Next/On", false));
  EXPECT_TRUE(hotkeys.state(GlobalAction::Next).on);
  EXPECT_FALSE(hotkeys.state(GlobalAction::Next).failed);

  hotkeys.reset(GlobalAction::Next);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(config->Read("/Hotkeys/Next/Keys"), "ctrl+alt+shift+right");
  EXPECT_FALSE(config->ReadBool("/Hotkeys/Next/On", true));
}

TEST_F(GlobalHotkeysTest, HolderFindsOtherActionsOnOrOff) {
  GlobalHotkeys hotkeys(nullptr, [](GlobalAction) {});
  auto const showHide = hotkeys.state(GlobalAction::ShowHide).hotkey;
  // The second argument is the action to leave out, so an action does not clash with itself.
  EXPECT_EQ(hotkeys.holder(showHide, GlobalAction::ShowHide), nullptr);
  // Keys that another action already has are accepted here; holder() is how the clash is found,
  // even with this action off.
  hotkeys.set(GlobalAction::ReadLast, false, showHide, nullptr);
  auto const* other = hotkeys.holder(showHide, GlobalAction::ShowHide);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->info.action, GlobalAction::ReadLast);
  EXPECT_EQ(hotkeys.holder(showHide, GlobalAction::ReadLast)->info.action, GlobalAction::ShowHide);
}

}  // namespace
}  // namespace talvoro::app
