// The settings dialog and its pages on the test X server, over stand-in
// devices, meter, sounds and hotkeys; the modal run is answered through
// wxTEST_DIALOG and the pages' timers move with the test's clock.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "audio/devices.h"
#include "kit/view_panel.h"
#include "tests/support/service_fixture.h"
#include "tests/support/control_events.h"
#include "ui/settings/settings_dialog.h"
#include "ui/settings/settings_rules.h"
#include "tests/ui/settings/settings_dialog_driver.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using settings_tests::WithSettings;
using talvoro::testing::changed;
using talvoro::testing::choose;
using talvoro::testing::slide;
using talvoro::testing::tick;


// Keeps pointers to the fixture's levels and failure flag, not copies, because the levelMeter
// service makes a new meter on each call. What a test sets before or between openings is therefore
// seen by the next meter.
class FakeMeter : public LevelListener {
 public:
  explicit FakeMeter(std::vector<float>* levels, bool* fails) : levels(levels), fails(fails) {}
  // The error text is written only on failure, together with a false result; on success it is left
  // as it was.
  bool listen(audio::RecordingOptions const&, std::string& error) override {
    if (*fails) error = "Couldn't open the microphone";
    return !*fails;
  }
  // Each call uses up one reading, though the method is const: the vector belongs to the fixture.
  // {0.1, 0.5, 0.2} gives those three in turn and then 0 for every later call.
  float level() const override {
    if (levels->empty()) return 0;
    float const next = levels->front();
    levels->erase(levels->begin());
    return next;
  }
  void stop() override {}
  std::vector<float>* levels;
  bool* fails;
};

class FakeHotkeys : public HotkeyEditor {
 public:
  struct Action {
    std::string label;
    HotkeyChoice keys;
    bool on;
  };
  // The last number is a place in keyLabels, counted from A: 17 is R and 15 is P. The first action
  // is on and the second off, which the hotkey test relies on.
  std::vector<Action> actions{{"Show or hide Talvoro", {true, true, true, false, 17}, true},
                              {"Play or pause", {true, true, true, false, 15}, false}};
  std::size_t count() const override { return actions.size(); }
  HotkeyRow row(std::size_t i) const override { return {actions[i].label, describe(actions[i].keys), actions[i].on}; }
  HotkeyChoice choice(std::size_t i) const override { return actions[i].keys; }
  std::vector<std::string> keyLabels() const override {
    std::vector<std::string> keys;
    for (char c = 'A'; c <= 'Z'; ++c) keys.emplace_back(1, c);
    return keys;
  }
  // The three flags are added as numbers. Ctrl+Alt makes 2 and is allowed, Shift alone makes 1 and
  // isn't, and Win is enough by itself.
  bool allowed(HotkeyChoice const& c) const override { return c.win || (c.ctrl + c.alt + c.shift) >= 2; }
  std::string describe(HotkeyChoice const& c) const override {
    // The modifiers come in a fixed order, so equal choices give equal text; holder compares
    // choices by it. A key outside 0 to 25 makes at() throw.
    return std::string(c.ctrl ? "Ctrl+" : "") + (c.alt ? "Alt+" : "") + (c.shift ? "Shift+" : "") +
           (c.win ? "Win+" : "") + keyLabels().at(static_cast<std::size_t>(c.key));
  }
  std::optional<std::string> holder(std::size_t i, HotkeyChoice const& c) const override {
    for (std::size_t j = 0; j < actions.size(); ++j) {
      // The action's own row is passed over, or keeping its present keys would be reported as a
      // clash with itself.
      if (j != i && describe(actions[j].keys) == describe(c)) return actions[j].label;
    }
    return std::nullopt;
  }
  // The present keys also count as the default.
  std::optional<HotkeyChoice> defaultChoice(std::size_t i) const override { return actions[i].keys; }
  // Stores what it is given and reports success, with no look at allowed or holder; the error text
  // stays untouched.
  bool set(std::size_t i, bool on, HotkeyChoice const& c, std::string&) override {
    actions[i].on = on;
    actions[i].keys = c;
    return true;
  }
  void reset(std::size_t) override {}
};

class SettingsDialogTest : public testing::ServiceTest<localservice::ApiServer> {
 protected:
  SettingsDialogTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "Talvoro");
    auto* bar = new wxMenuBar();
    auto* view = new wxMenu();
    // Four items in the two menus have a key: Settings, Exit, Refresh and, one level down in a
    // submenu, Faster. The separator and "No key" are there to be left out of the shortcuts list.
    view->Append(wxID_REFRESH, "&Refresh\tCtrl+R");
    auto* speed = new wxMenu();
    speed->Append(wxID_ANY, "&Faster\tCtrl+Up");
    view->AppendSubMenu(speed, "&Speed");
    view->AppendSeparator();
    view->Append(wxID_ANY, "No key");
    auto* file = new wxMenu();
    // The label has an ellipsis, so it is read as UTF-8 explicitly; a plain narrow string would be
    // converted by the current locale.
    file->Append(wxID_PREFERENCES, wxString::FromUTF8("&Settings\u2026\tCtrl+,"));
    file->Append(wxID_EXIT, "E&xit\tCtrl+Q");
    bar->Append(file, "&File");
    bar->Append(view, "&View");
    frame->SetMenuBar(bar);
    frame->Show();

    auto& s = services.settings;
    s.inputDevices = [] { return std::vector<std::string>{"USB mic"}; };
    // The output choice has one entry before these devices, so index 1 is Desk, 2 is Headset and 3
    // is Dock.
    s.outputDevices = [] { return std::vector<std::string>{"Desk", "Headset", "Dock"}; };
    s.levelMeter = [this] { return std::make_unique<FakeMeter>(&levels, &meterFails); };
    s.sounds = {{"new-message", "New message"}, {"new-notification", "New notification"}, {"new-pondle", "New pondle"}};
    // at() throws on a row beyond soundsOn, so that vector must have an entry for each of the
    // three sounds.
    s.soundOn = [this](std::size_t row) { return soundsOn.at(row); };
    s.setSoundOn = [this](std::size_t row, bool on) { soundsOn.at(row) = on; };
    s.soundVolume = [this] { return soundVolume; };
    s.setSoundVolume = [this](float v) { soundVolume = v; };
    s.previewSound = [this](std::size_t row) { previews.push_back(row); };
    s.gameSoundsOn = [this] { return gameOn; };
    s.setGameSoundsOn = [this](bool on) { gameOn = on; };
    s.gameVolume = [this] { return gameVolume; };
    s.setGameVolume = [this](float v) { gameVolume = v; };
    // The sample is counted only while game sounds are on, so a count of 0 with them off means
    // nothing could be heard.
    s.playGameSample = [this] {
      if (gameOn) ++gameSamples;
    };
    // The output device is state of the whole process, not of the fixture. It is set to the empty
    // name here and again in the destructor, so no test starts with another's device.
    audio::setOutputDevice("");
  }
  ~SettingsDialogTest() override {
    audio::setOutputDevice("");
    frame->Destroy();
    settle(20ms);
  }

  // Opens the dialog and runs `act` inside its modal run.
  void open(std::optional<SettingsPage> page, std::function<void(wxDialog*, wxNotebook*)> act) {
    // The context has to outlive the modal run, which is over when the next statement ends. Work
    // the dialog leaves for its closing can therefore be checked right after open returns.
    auto ctx = lend();
    wxTEST_DIALOG(openSettings(frame, ctx, page), WithSettings(std::move(act)));
  }

  // The enum's value is used as the page index, so the notebook's pages must stay in the enum's
  // order. The result is null if the page isn't a ViewPanel.
  static kit::ViewPanel* page(wxNotebook* notebook, SettingsPage which) {
    return dynamic_cast<kit::ViewPanel*>(notebook->GetPage(static_cast<std::size_t>(which)));
  }

  // Hands the key straight to the window's handler, with no real keyboard or focus needed. A
  // handler calls Skip to let a key go on, so a skipped event means false: the key wasn't
  // consumed.
  static bool press(wxWindow* window, int key, bool shift = false) {
    wxKeyEvent event(wxEVT_CHAR_HOOK);
    event.m_keyCode = key;
    event.m_shiftDown = shift;
    event.SetEventObject(window);
    window->GetEventHandler()->ProcessEvent(event);
    return !event.GetSkipped();
  }
  static std::vector<std::string> rows(kit::VirtualList& list, kit::ListSource const& source) {
    (void)list;
    std::vector<std::string> out;
    for (std::size_t i = 0; i < source.rowCount(); ++i) out.push_back(source.rowText(i).utf8_string());
    return out;
  }

  wxFrame* frame = nullptr;
  std::vector<float> levels;
  bool meterFails = false;
  std::vector<bool> soundsOn{true, true, false};
  // An eighth has an exact float value, and as a percentage it falls halfway between two slider
  // steps.
  float soundVolume = 0.125f;
  std::vector<std::size_t> previews;
  bool gameOn = true;
  float gameVolume = 1.0f;
  int gameSamples = 0;
};

TEST_F(SettingsDialogTest, OpensOnTheAskedPageThenOnTheLastOneAndKeepsItsSize) {
  std::vector<int> shown;
  auto note = [&](wxDialog* dialog, wxNotebook* notebook) {
    shown.push_back(notebook->GetSelection());
    EXPECT_EQ(notebook->GetPageCount(), 8u);
    EXPECT_GE(dialog->GetSize().x, 560);
    EXPECT_GE(dialog->GetSize().y, 460);
    EXPECT_EQ(dialog->GetMinSize(), wxSize(560, 460));
    EXPECT_EQ(dialog->GetEscapeId(), wxID_CLOSE);
  };
  open(std::nullopt, note);
  open(SettingsPage::Hangouts, note);
  open(std::nullopt, note);
  // The first opening names no page and gets 0, the second asks for Hangouts, which is 3, and the
  // third names none and gets 3 again. The order of the three calls is the test.
  EXPECT_EQ(shown, (std::vector<int>{0, 3, 3}));
  open(SettingsPage::Account, [](wxDialog*, wxNotebook* notebook) {
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < notebook->GetPageCount(); ++i) titles.push_back(notebook->GetPageText(i).utf8_string());
    EXPECT_EQ(titles, (std::vector<std::string>{"Account", "Blocked people", "Audio", "Hangouts", "Games",
                                                "Announcements", "Sounds", "Shortcuts"}));
  });
}

TEST_F(SettingsDialogTest, TheHelpKeyIsConsumedAndOtherKeysGoOn) {
  open(SettingsPage::Audio, [&](wxDialog* dialog, wxNotebook*) {
    // F1 stops at the dialog, while a letter must pass through or typing in the pages would be
    // lost.
    EXPECT_TRUE(press(dialog, WXK_F1));
    EXPECT_FALSE(press(dialog, 'A'));
  });
  EXPECT_FALSE(said().empty()) << "the help opened or said it is missing";
}

TEST_F(SettingsDialogTest, AudioPageAppliesTheLastOutputOnceAndSavesAtClose) {
  // The saved level is a factor and the slider shows percent, so 1.37 must come up as 137. The
  // saved 15 seconds is entry 2 of the skip choice, and entry 3 is 30 seconds.
  config->Write("/Audio/Level", 1.37);
  config->Write("/Player/Skip", 15L);
  open(SettingsPage::Audio, [&](wxDialog*, wxNotebook* notebook) {
    auto* audio = page(notebook, SettingsPage::Audio);
    EXPECT_EQ(audio->sliders.at("level")->GetValue(), 137);
    EXPECT_EQ(audio->choices.at("skip")->GetSelection(), 2);
    auto* output = audio->choices.at("output");
    choose(output, 1);
    services.time.advance(100ms);
    choose(output, 2);
    services.time.advance(100ms);
    choose(output, 3);
    // Every choice starts the 400 ms again. The last one is made at 200 ms, so at 599 ms nothing
    // is applied yet and at 600 ms only Dock is; Desk and Headset are passed over.
    services.time.advance(399ms);
    EXPECT_EQ(audio::outputDevice(), "") << "applied before 400 ms had passed";
    services.time.advance(1ms);
    EXPECT_EQ(audio::outputDevice(), "Dock");
    EXPECT_EQ(loadOutputDevice(), "Dock");
    // A name that is no device is saved so that a further save would show. Choosing Dock again
    // leaves it in place, which proves that nothing was written.
    saveOutputDevice("marker");
    choose(output, 3);  // the device in use: nothing is set or saved
    services.time.advance(400ms);
    EXPECT_EQ(loadOutputDevice(), "marker");
    choose(output, 1);  // closed before the timer fires
    choose(audio->choices.at("skip"), 3);
  });
  // No time passed after the last two choices, so closing the dialog must have applied and saved
  // them.
  EXPECT_EQ(audio::outputDevice(), "Desk");
  EXPECT_EQ(loadOutputDevice(), "Desk");
  EXPECT_EQ(loadSkipSeconds(), 30);
}

TEST_F(SettingsDialogTest, TheLevelCheckSpeaksOnceAfterFifteenTicks) {
  levels = {0.1f, 0.5f, 0.2f};
  open(SettingsPage::Audio, [&](wxDialog*, wxNotebook* notebook) {
    auto* check = page(notebook, SettingsPage::Audio)->buttons.at("check_level");
    // The click is made by hand; it carries the button's id and the button itself, which handlers
    // are matched by.
    wxCommandEvent click(wxEVT_BUTTON, check->GetId());
    click.SetEventObject(check);
    check->GetEventHandler()->ProcessEvent(click);
    check->GetEventHandler()->ProcessEvent(click);  // a second press while checking does nothing
    // The check ticks every 100 ms. After 1400 ms there have been 14 ticks and no result; the 15th
    // speaks it, and the 2 seconds after that show it isn't spoken again.
    services.time.advance(1400ms);
    EXPECT_EQ(said(), (std::vector<std::string>{"Listening. Say something."}));
    services.time.advance(100ms);
    services.time.advance(2000ms);
  });
  // The loudest reading counts, not the last or the average: 20 * log10(0.5) is about -6. The
  // single "Listening" also shows that the second press started nothing.
  EXPECT_EQ(said(), (std::vector<std::string>{"Listening. Say something.", "Level -6 decibels"}));
  // Clears what was said so far, so the last check sees the second opening alone.
  quiet();
  meterFails = true;
  open(SettingsPage::Audio, [&](wxDialog*, wxNotebook* notebook) {
    auto* check = page(notebook, SettingsPage::Audio)->buttons.at("check_level");
    wxCommandEvent click(wxEVT_BUTTON, check->GetId());
    click.SetEventObject(check);
    check->GetEventHandler()->ProcessEvent(click);
  });
  EXPECT_EQ(said(), (std::vector<std::string>{"Couldn't open the microphone"}));
}

TEST_F(SettingsDialogTest, AFailingSpeechOutputIsNamedAndTheSavedOneKept) {
  auto& announcer = services.announcer;
  announcer.backends = {"Speech Dispatcher", "Orca"};
  announcer.refused = {"Orca"};
  announcer.backend = "Speech Dispatcher";
  // The saved name is what the page selects when it opens: entry 0 is Automatic, 1 Speech
  // Dispatcher and 2 Orca.
  saveSpeechOutput("Speech Dispatcher");
  open(SettingsPage::Announcements, [&](wxDialog*, wxNotebook* notebook) {
    auto* page = SettingsDialogTest::page(notebook, SettingsPage::Announcements);
    auto* output = page->choices.at("output");
    EXPECT_EQ(output->GetSelection(), 1);
    choose(output, 2);
    services.time.advance(400ms);
    EXPECT_EQ(output->GetSelection(), 1) << "the choice shows the output in use";
    EXPECT_EQ(page->texts.at("speaking")->GetLabel(), "Announcements go through Speech Dispatcher.");
    choose(output, 0);  // Automatic, applied as the dialog closes
  });
  EXPECT_EQ(said(), (std::vector<std::string>{"Orca didn't start.", "Announcements go through Speech Dispatcher."}));
  // The failure is spoken first, with the priority that breaks into other speech, since it answers
  // something the user just did.
  EXPECT_EQ(services.announcer.spoken.front().second, a11y::Priority::interrupt);
  // The entry was written at the start of the test, so its absence shows that closing the dialog
  // applied the last choice without waiting for the timer.
  EXPECT_FALSE(config->HasEntry("/Announcements/Output")) << "Automatic saves an empty name";
}

TEST_F(SettingsDialogTest, GameSoundsOffPlayNothingAndAVolumeDragPlaysOneSample) {
  open(SettingsPage::Games, [&](wxDialog*, wxNotebook* notebook) {
    auto* games = page(notebook, SettingsPage::Games);
    tick(games->checkboxes.at("sounds"), false);
    services.time.advance(300ms);
    EXPECT_EQ(gameSamples, 0);
    tick(games->checkboxes.at("sounds"), true);
    // The steps come 100 ms apart, sooner than the sample's delay, so each puts it off again. The
    // 350 ms after the last step are enough for one sample, at 20 percent.
    for (int v : {80, 50, 20}) {
      slide(games->sliders.at("volume"), v);
      services.time.advance(100ms);
    }
    services.time.advance(250ms);
  });
  EXPECT_FLOAT_EQ(gameVolume, 0.2f);
  EXPECT_EQ(gameSamples, 1);
}

TEST_F(SettingsDialogTest, SoundsListSwitchesWithPlainSpaceAndTheSliderPlaysOnce) {
  open(SettingsPage::Sounds, [&](wxDialog*, wxNotebook* notebook) {
    auto* sounds = page(notebook, SettingsPage::Sounds);
    // 0.125 is 12.5 percent, which is rounded up to 13.
    EXPECT_EQ(sounds->sliders.at("volume")->GetValue(), 13);
    auto& list = *sounds->lists.at("sounds");
    wxWindow* control = list.window();
    // With Shift the key must go on unconsumed and leave the sound as it was; plain Space then
    // switches the selected row, the first.
    EXPECT_FALSE(press(control, WXK_SPACE, true)) << "Shift+Space switched";
    EXPECT_TRUE(soundsOn[0]);
    EXPECT_TRUE(press(control, WXK_SPACE));
    EXPECT_FALSE(soundsOn[0]);
    for (int v : {40, 60, 70}) {
      slide(sounds->sliders.at("volume"), v);
      services.time.advance(100ms);
    }
    services.time.advance(250ms);
  });
  EXPECT_EQ(said(), (std::vector<std::string>{"New message off"}));
  EXPECT_FLOAT_EQ(soundVolume, 0.7f);
  // One preview for three slider steps, and of row 0, the selected one. It plays although that
  // sound was switched off just before, so the volume can be judged either way.
  EXPECT_EQ(previews, (std::vector<std::size_t>{0}));
}

TEST_F(SettingsDialogTest, ShortcutsListTheMenuInThisSystemsWords) {
  std::vector<std::string> seen;
  std::string sentence;
  open(SettingsPage::Shortcuts, [&](wxDialog*, wxNotebook* notebook) {
    auto* shortcuts = page(notebook, SettingsPage::Shortcuts);
    sentence = shortcuts->texts.at("no_hotkeys")->GetLabel().utf8_string();
    // The hotkeys service isn't set in this fixture, so the page has a sentence in place of the
    // list and its buttons. count is used because at() would throw on a missing name.
    EXPECT_EQ(shortcuts->lists.count("hotkeys"), 0u);
    EXPECT_EQ(shortcuts->buttons.count("toggle"), 0u);
    auto& list = *shortcuts->lists.at("shortcuts");
    EXPECT_EQ(list.selectedRow(), std::optional<std::size_t>(0));
    for (std::size_t i = 0;; ++i) {
      if (!list.selectRow(i)) break;
      seen.push_back(shortcuts->lists.at("shortcuts")->selectedId());
    }
  });
  EXPECT_EQ(sentence, kNoHotkeys);
  EXPECT_EQ(seen.size(), 4u);  // Settings, Exit, Refresh, Faster
}

// The keypad seek keys go to a screen reader with Num Lock off: the page
// lists every key of the player's slider, the menu list keeping the focus.
TEST_F(SettingsDialogTest, ShortcutsListThePlayerKeys) {
  std::size_t rows = 0;
  open(SettingsPage::Shortcuts, [&](wxDialog*, wxNotebook* notebook) {
    auto* shortcuts = page(notebook, SettingsPage::Shortcuts);
    // Checked before at() is called, so a missing list is a plain failure and not an exception
    // inside the modal run.
    ASSERT_EQ(shortcuts->lists.count("player_keys"), 1u);
    auto& list = *shortcuts->lists.at("player_keys");
    while (list.selectRow(rows)) ++rows;
  });
  EXPECT_EQ(rows, 8u);
}

TEST_F(SettingsDialogTest, HotkeysThroughTheSeam) {
  FakeHotkeys hotkeys;
  // The editor is local to this test, so the pointer holds while the test body runs; the dialog is
  // opened and closed within it.
  services.settings.hotkeys = [&](app::AppContext&) -> HotkeyEditor* { return &hotkeys; };
  open(SettingsPage::Shortcuts, [&](wxDialog*, wxNotebook* notebook) {
    auto* shortcuts = page(notebook, SettingsPage::Shortcuts);
    auto& list = *shortcuts->lists.at("hotkeys");
    // Row 1 starts switched off, so a change to on can only come from the plain Space that follows
    // the refused Shift+Space.
    EXPECT_TRUE(list.selectRow(1));
    EXPECT_FALSE(press(list.window(), WXK_SPACE, true));
    EXPECT_FALSE(hotkeys.actions[1].on);
    EXPECT_TRUE(press(list.window(), WXK_SPACE));
    EXPECT_TRUE(hotkeys.actions[1].on);
  });
  EXPECT_EQ(said(), (std::vector<std::string>{"Play or pause on"}));
}

}  // namespace
}  // namespace talvoro::ui
