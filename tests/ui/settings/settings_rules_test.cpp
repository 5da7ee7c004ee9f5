/*
 * Calls the settings and problem report rules directly and compares the page, row, text or report
 * they return, without creating a window. Tests with several inputs walk a table of cases in one
 * loop. LevelCheck is the exception to plain calls: it keeps state between ticks, so its test
 * feeds it a whole sequence. menuBar() supplies the same menus to both shortcut tests, which
 * differ in the platform they pass. hangoutFacts() builds new facts on each call, so a report test
 * can alter its copy without touching another's.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ui/settings/problem_report_rules.h"
#include "ui/settings/settings_rules.h"

namespace talvoro::ui {
namespace {

// An asked page wins over the last one, and a number outside the pages gives 0. The pair {-1, 4}
// gives 0 and not 4: a bad asked page doesn't fall back to the last one.
TEST(SettingsRules, PageToOpen) {
  struct Case {
    std::optional<int> asked;
    int last;
    int page;
  };
  for (auto const& c : std::vector<Case>{
           {std::nullopt, 0, 0},  // the first plain opening shows Account
           {3, 0, 3},             // the hangout menu's Hangouts
           {std::nullopt, 3, 3},  // a plain opening after it stays there
           {std::nullopt, 9, 0},
           {-1, 4, 0},
       }) {
    EXPECT_EQ(pageToOpen(c.asked, c.last), c.page);
  }
}

// The position is value times scale, rounded. 0.125 is exact in binary, so 0.125 * 100 is exactly
// 12.5 and must become 13; rounding halves to even would give 12. NaN and infinity have no int
// value, and converting them would be undefined behaviour, so both must give 0.
TEST(SettingsRules, SliderPositionRoundsHalvesAwayAndIgnoresNaN) {
  struct Case {
    double value;
    int scale;
    int position;
  };
  for (auto const& c : std::vector<Case>{
           {1.37, 100, 137},
           {0.125, 100, 13},
           {0.333, 100, 33},
           {2.0, 100, 200},
           {std::nan(""), 100, 0},
           {std::numeric_limits<double>::infinity(), 100, 0},
       }) {
    EXPECT_EQ(sliderPosition(c.value, c.scale), c.position) << c.value;
  }
}

// Row 0 stands for the system default, stored as an empty name, so a device sits one row below its
// index: Headset is devices[1] and row 2. deviceAt goes the other way, and a row past the end,
// such as 7, also gives the default.
TEST(SettingsRules, DeviceChoices) {
  std::vector<std::string> const devices{"Desk", "Headset"};
  EXPECT_EQ(deviceSelection(devices, ""), 0);
  EXPECT_EQ(deviceSelection(devices, "Headset"), 2);
  EXPECT_EQ(deviceSelection(devices, "Gone"), 0);  // unplugged: shown as the default
  EXPECT_EQ(deviceAt(devices, 0), "");
  EXPECT_EQ(deviceAt(devices, 2), "Headset");
  EXPECT_EQ(deviceAt(devices, 7), "");
  EXPECT_EQ(outputToApply(devices, 1, "Desk"), std::nullopt);  // the device in use sets nothing
  // An optional holding "" is an order to switch to the default. It must stay distinct from
  // nullopt, which means there is nothing to apply.
  EXPECT_EQ(outputToApply(devices, 0, "Desk"), std::optional<std::string>(""));
  EXPECT_EQ(outputToApply(devices, 2, ""), std::optional<std::string>("Headset"));
}

TEST(SettingsRules, SkipSelection) {
  EXPECT_EQ(skipSelection(15), 2);  // a stored 15 selects the third item
  EXPECT_EQ(skipSelection(30), 3);
  EXPECT_EQ(skipSelection(20), 1);
}

// The verdict rests on the loudest of fifteen levels. In the second case the peak is 0.5, and 20 *
// log10(0.5) is about -6.02, hence -6 decibels. The third case starts with NaN, which must not
// stick as the peak, and puts 0.95 last, so the fifteenth level has to count before the text is
// chosen.
TEST(SettingsRules, LevelCheckSpeaksOnTheFifteenthTick) {
  struct Case {
    std::vector<float> levels;
    std::string text;
  };
  for (auto const& c : std::vector<Case>{
           {std::vector<float>(15, 0.0f), "Very quiet or no input"},
           {{0.1f, 0.5f, 0.2f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.3f}, "Level -6 decibels"},
           {{std::nanf(""), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.95f}, "Very loud, may be clipping"},
       }) {
    // A new check for each case, since the tick count and the peak carry over from call to call.
    LevelCheck check;
    std::optional<std::string> said;
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      said = check.tick(c.levels[i]);
      // Ticks 1 to 14 must return nothing. The last one is left in said for the comparison after
      // the loop.
      if (i + 1 < c.levels.size()) {
        EXPECT_FALSE(said) << "spoke early at tick " << i + 1;
      }
    }
    EXPECT_EQ(said.value_or("(nothing)"), c.text);
    EXPECT_FALSE(check.tick(1.0f)) << "a finished check speaks once";
  }
}

TEST(SettingsRules, Texts) {
  EXPECT_EQ(speakingText(""), "No speech output is working.");
  EXPECT_EQ(speakingText("Speech Dispatcher"), "Announcements go through Speech Dispatcher.");
  EXPECT_EQ(speechFailedText("Orca"), "Orca didn't start.");
  EXPECT_EQ(soundRowText("New message", true), "New message, on");
  EXPECT_EQ(switchedText("New message", false), "New message off");
  EXPECT_TRUE(isPlainSpace(' ', false));
  EXPECT_FALSE(isPlainSpace(' ', true));  // Shift+Space does nothing
  EXPECT_FALSE(isPlainSpace('A', false));
  EXPECT_EQ(hotkeyRowText("Show or hide Talvoro", "Ctrl+Alt+Shift+R", true, false),
            "Show or hide Talvoro, Ctrl+Alt+Shift+R, on");
  // The last flag is true here, yet the row says only "off": a key held by another program is
  // mentioned only while the hotkey is on.
  EXPECT_EQ(hotkeyRowText("Play or pause", "Ctrl+Alt+Shift+P", false, true), "Play or pause, Ctrl+Alt+Shift+P, off");
  EXPECT_EQ(hotkeyStateWord(true, true), "on, but another program has its key");
  EXPECT_EQ(hotkeyHeldText("Ctrl+Alt+Shift+P", "Play or pause"), "Ctrl+Alt+Shift+P is already Play or pause.");
}

MenuRecord::Item item(std::string label, MenuRecord::Role role = MenuRecord::Role::Command) {
  MenuRecord::Item made;
  made.label = std::move(label);
  made.role = role;
  return made;
}

// Labels use the menu format: & marks the access letter, && is a literal ampersand, and a tab
// separates the text from the key. The separator, "No key" and "Empty key" (a tab with nothing
// after it) are there to be left out of the rows.
std::vector<MenuRecord> menuBar() {
  using Role = MenuRecord::Role;
  // The submenu has to be filled before the return, because the braces there copy speed into the
  // Player menu.
  auto speed = item("&Speed");
  speed.hasSubmenu = true;
  speed.submenu = {item("&Faster\tCtrl+Up"), item("&Slower\tCtrl+Down")};
  return {
      {"&File", {item("&Settings…\tCtrl+,", Role::Preferences), item("", Role::Separator),
                 item("E&xit\tCtrl+Q", Role::Exit)}},
      {"&View", {item("&Refresh\tCtrl+R"), item("No key"), item("Empty key\t"), item("Save && go\tCtrl+S")}},
      {"&Player", {speed, item("&Play\tSpace")}},
      {"&Help", {item("&About Talvoro\tF2", Role::About)}},
  };
}

TEST(SettingsRules, ShortcutRowsInThisSystemsWords) {
  std::vector<std::string> texts;
  for (auto const& row : collectMenuBar(menuBar(), format::Platform::Other)) texts.push_back(shortcutRowText(row));
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Settings…, Ctrl+, (File)",
                       "Exit, Ctrl+Q (File)",
                       "Refresh, Ctrl+R (View)",
                       "Save & go, Ctrl+S (View)",
                       "Faster, Ctrl+Up (Player, Speed)",
                       "Slower, Ctrl+Down (Player, Speed)",
                       "Play, Space (Player)",
                       "About Talvoro, F2 (Help)",
                   }));
}

// Ctrl turns into Cmd, and the item's role decides what moves to the application menu:
// Preferences, Exit and About do, and Exit is also renamed. The rows keep their menu bar order, so
// About is still last, at index 7.
TEST(SettingsRules, ShortcutRowsOnTheMacUseTheApplicationMenu) {
  std::vector<std::string> texts;
  for (auto const& row : collectMenuBar(menuBar(), format::Platform::Mac)) texts.push_back(shortcutRowText(row));
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_EQ(texts[0], "Settings…, Cmd+, (Talvoro)");
  EXPECT_EQ(texts[1], "Quit Talvoro, Cmd+Q (Talvoro)");
  EXPECT_EQ(texts[2], "Refresh, Cmd+R (View)");
  EXPECT_EQ(texts[7], "About Talvoro, F2 (Talvoro)");
  EXPECT_EQ(shortcutsAbout(format::Platform::Other),
            "Menu commands and their keys. A list's own keys are on its context menu (Shift+F10 or the Menu key).");
}

// ---- the problem report ----

ReportFacts hangoutFacts() {
  ReportFacts facts;
  facts.people = {{"abcdefghijklmnop", "Ann"}, {"12345678", "Bo"}};
  facts.hangout = {{"hangout_id", "h1"}, {"room", "connected"}};
  // By position: an empty device name for the system default, mono off, and a level of 1.0, which
  // is reported as 100%.
  facts.recording = {"", false, 1.0f};
  facts.signedIn = true;
  facts.userId = "u1";
  facts.userEmail = "me@example.org";
  return facts;
}

// The input holds the area, whether the who list is shown, the chosen who and the description. The
// first gap in that order is the one reported: the second case lacks both a who and a description,
// and "who" is named.
TEST(ProblemReport, RefusalsInOrder) {
  struct Case {
    ReportInput input;
    std::optional<std::string> control;
  };
  for (auto const& c : std::vector<Case>{
           {{std::nullopt, false, std::nullopt, ""}, "area"},
           {{0, true, std::nullopt, ""}, "who"},
           {{0, true, 1, " \n\t "}, "what"},  // spaces and line breaks only
           {{6, false, std::nullopt, "it broke"}, std::nullopt},
       }) {
    auto const refusal = reportRefusal(c.input);
    EXPECT_EQ(refusal ? std::optional<std::string>(refusal->control) : std::nullopt, c.control);
  }
  EXPECT_EQ(reportRefusal({}).value().text, "Choose what it's about first.");
  EXPECT_EQ(reportRefusal({0, true, std::nullopt, ""}).value().text, "Choose who you couldn't hear first.");
  EXPECT_EQ(reportRefusal({0, false, std::nullopt, " "}).value().text, "Say what happened first.");
}

TEST(ProblemReport, WhoShowsOnlyForHangoutAudioWithPeople) {
  EXPECT_TRUE(showsWho(0, 2));
  EXPECT_FALSE(showsWho(0, 0));  // alone, or not in a hangout
  EXPECT_FALSE(showsWho(1, 2));
  EXPECT_FALSE(showsWho(std::nullopt, 2));
}

// The who number counts through the people first and then two fixed answers, so with Ann and Bo 2
// is "everyone" and 3 is "something else". Ids are cut to twelve characters: Ann's sixteen become
// abcdefghijkl, while Bo's eight stay whole. The who entry goes before the hangout facts, which
// the calls to front() below rely on.
TEST(ProblemReport, ExtrasInOrder) {
  auto const report = buildReport({0, true, 0, "  no sound \n"}, hangoutFacts());
  EXPECT_EQ(report.subject, "Hangout audio");
  EXPECT_EQ(report.area, "hangout_audio");
  EXPECT_EQ(report.description, "no sound");
  EXPECT_EQ(report.userId, "u1");
  using Extra = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(report.extra,
            (Extra{{"couldnt_hear", "Ann (abcdefghijkl)"}, {"hangout_id", "h1"}, {"room", "connected"}}));
  EXPECT_EQ(buildReport({0, true, 1, "x"}, hangoutFacts()).extra.front().second, "Bo (12345678)");
  EXPECT_EQ(buildReport({0, true, 2, "x"}, hangoutFacts()).extra.front().second, "everyone");
  EXPECT_EQ(buildReport({0, true, 3, "x"}, hangoutFacts()).extra.front().second, "something else");
  // A who chosen earlier and then hidden by another area is not sent.
  EXPECT_TRUE(buildReport({4, false, 1, "x"}, hangoutFacts()).extra.empty());
}

// The facts still hold u1 and an email address, so the blank fields come from signedIn alone. Area
// 2 sends one audio entry in place of the hangout facts.
TEST(ProblemReport, AudioFactsAndSignedOut) {
  auto facts = hangoutFacts();
  facts.signedIn = false;
  auto const report = buildReport({2, false, std::nullopt, "stutters"}, facts);
  EXPECT_EQ(report.userId, "");
  EXPECT_EQ(report.userEmail, "");
  ASSERT_EQ(report.extra.size(), 1u);
  EXPECT_EQ(report.extra[0].first, "audio");
  EXPECT_EQ(report.extra[0].second, "microphone system default, stereo, level 100%, output system default");
  EXPECT_EQ(audioFacts({"USB mic", true, 1.37f}, "Headset"), "microphone USB mic, mono, level 137%, output Headset");
}

}  // namespace
}  // namespace talvoro::ui
