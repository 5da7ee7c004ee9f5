// Every page of the settings dialog the way a screen reader meets it, read
// over the accessibility bus: each group and control named by its own label
// and described by its own help line, a filled text box announced by its name
// before its text, and the page keys working wherever the focus is, sent
// through the X server as a user types them.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/testing.h>
#include <wx/uiaction.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kit/view_panel.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/keyboard_focus.h"
#include "tests/support/temp_dir.h"
#include "tests/support/view_fixture.h"
#include "ui/hangouts/hangout_audio_page.h"
#include "ui/settings/settings_dialog.h"
#include "tests/ui/settings/settings_dialog_driver.h"
#include "ui/settings/settings_services.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using settings_tests::WithSettings;
using settings_tests::OneHotkey;



// Uses the signed-in view fixture rather than the plain service one, because the Account and
// Blocked people pages load their contents from the service.
class SettingsPagesProbe : public talvoro::testing::ViewTest {
 protected:
  SettingsPagesProbe() {
    auto& s = services.settings;
    s.inputDevices = [] { return std::vector<std::string>{"USB mic"}; };
    s.outputDevices = [] { return std::vector<std::string>{"Desk", "Headset"}; };
    s.sounds = {{"new-message", "New message"}, {"new-notification", "New notification"}};
    // The sounds list needs a state to read and a setter to call; these tests check names and
    // keys, so the setter does nothing.
    s.soundOn = [](std::size_t row) { return row == 0; };
    s.setSoundOn = [](std::size_t, bool) {};
    s.hotkeys = [this](app::AppContext&) -> HotkeyEditor* { return &hotkeys; };
    // The dialog gets its Hangouts page through this service. The function set is the program's
    // own, so the labels read on that tab are the real ones.
    s.hangoutAudioPage = hangoutAudioPage;
  }

  // Signed in with three people blocked; `act` runs once the Account page
  // has loaded.
  void open(std::function<void(wxDialog*, wxNotebook*)> act) {
    // Signing in comes first, as the next line blocks people for the signed-in user.
    signIn();
    service.profileRoutes->blockMany(userId, 3);
    wxTEST_DIALOG(openSettings(frame, context, SettingsPage::Account),
                  WithSettings([&](wxDialog* dialog, wxNotebook* notebook) {
                    auto* account = page(notebook, SettingsPage::Account);
                    // The pages fill in after the dialog is built, and controls read too early
                    // would be missing. A failed wait leaves the lambda before act runs, so the
                    // test fails here and not in a later, less clear check.
                    ASSERT_TRUE(settleUntil([&] { return account->texts.count("result") != 0; }));
                    auto* blocked = page(notebook, SettingsPage::Blocked);
                    // Waits for the second page too, since its status line and list are read by
                    // the tests. The 3 is the number blocked just before.
                    ASSERT_TRUE(settleUntil(
                        [&] { return blocked->texts.at("status")->GetLabel() == "3 people blocked."; }));
                    act(dialog, notebook);
                  }, true));
  }

  static kit::ViewPanel* page(wxNotebook* notebook, SettingsPage which) {
    return dynamic_cast<kit::ViewPanel*>(notebook->GetPage(static_cast<std::size_t>(which)));
  }

  // The full name matters: unqualified, the call would find this member and run forever.
  void takeKeyboard(wxDialog* dialog) { talvoro::testing::takeKeyboard(dialog); }

  OneHotkey hotkeys;
  // Its keys go through the X server to whichever window has the keyboard, unlike events handed to
  // a handler. A test must take the keyboard for the dialog and set the focus before it types.
  wxUIActionSimulator keys;
};

// One page's expected reading: the title of its tab, by which the probe finds it, and a line for
// each group or control with its role, name, label and help line.
struct PageReading {
  char const* tab;
  std::vector<std::string> lines;
};

TEST_F(SettingsPagesProbe, EveryControlAndGroupIsNamedByItsOwnLabelOnEveryPage) {
  // The pages stand in the notebook's order, because the loop uses one index for the page to show
  // and for the lines to expect. A page added to the dialog needs an entry at the same place here.
  std::vector<PageReading> const pages{
      {"Account",
       {"group: Privacy; labelled by: Privacy",
        "check box: Private account; described by: Require approval for new followers.",
        "choice: Who can message you; labelled by: Who can message you; described by: Choose who can start a new "
        "conversation with you.",
        "choice: Who can see your new pondles; labelled by: Who can see your new pondles; described by: Applies to "
        "pondles you post from now on.",
        // Before: "Privacy Playback panel", each group labelled by the one before.
        "group: Playback; labelled by: Playback",
        "check box: Play the next pondle on its own",
        "slider: Silence skipping strength; labelled by: Silence skipping strength; described by: 0 keeps every "
        "pause; 10 skips the most.",
        "text box: Default speed for new listeners; labelled by: Default speed for new listeners",
        "group: Feed; labelled by: Feed",
        "text box: Pondles per page; labelled by: Pondles per page",
        "group: Notifications; labelled by: Notifications",
        "choice: Email digest; labelled by: Email digest; described by: How often we email a summary of what you "
        "missed.",
        "group: Profile; labelled by: Profile",
        "text box: Status line & mood; labelled by: Status line & mood",
        "group: Your account; labelled by: Your account",
        "text box: Email; labelled by: Email",
        "button: Change email…",
        "button: Delete account…"}},
      {"Blocked people",
       {"list: Blocked people; labelled by: Blocked people", "button: Unblock…", "text: 3 people blocked."}},
      {"Audio",
       {"group: Recording; labelled by: Recording",
        "choice: Microphone; labelled by: Microphone; described by: For pondles, voice messages and audio comments. "
        "Hangouts have their own, on the Hangouts tab.",
        // Before: named by the Microphone's help line.
        "check box: Convert to mono",
        "slider: Recording level; labelled by: Recording level",
        "button: Check level",
        "group: Playback; labelled by: Playback",
        // Before: its help line was tied to nothing, so it was read out a
        // second time on entering the group.
        "choice: Output; labelled by: Output; described by: For pondles, voice messages, audio comments and "
        "Talvoro's sounds. Hangouts have their own.",
        "choice: Skip back and forward by; labelled by: Skip back and forward by"}},
      {"Hangouts",
       {"choice: Microphone; labelled by: Microphone", "choice: Output; labelled by: Output",
        "choice: Listening on; labelled by: Listening on", "choice: Echo cancellation; labelled by: Echo cancellation",
        "check box: Spatial audio (headphones recommended)", "slider: Hangout volume; labelled by: Hangout volume",
        "button: Check level"}},
      {"Games", {"check box: Game sounds", "slider: Game sound volume; labelled by: Game sound volume"}},
      {"Announcements",
       {"choice: Speech output; labelled by: Speech output",
        // Before: it named the check box after it.
        "text: Announcements go through recording.",
        "check box: Show desktop notifications while Talvoro is in the background; described by: A new message, or "
        "your turn in a game, while another window is in front."}},
      {"Sounds",
       {"text: Space turns a sound on or off, Enter plays it.", "list: Sounds; labelled by: Sounds",
        "button: Turn on or off", "button: Play", "slider: Volume; labelled by: Volume"}},
      {"Shortcuts",
       {"text: Global hotkeys work while another program is in front. Space turns one on or off, Enter changes its "
        "key.",
        "list: Global hotkeys; labelled by: Global hotkeys", "button: Turn on or off", "button: Change key…",
        "button: Default key",
        "text: Menu commands and their keys. A list's own keys are on its context menu (Shift+F10 or the Menu key).",
        "list: Menu shortcuts; labelled by: Menu shortcuts",
        "text: Keys of the player's position slider. With Num Lock off a screen reader may take the keypad keys; "
        "the keys beside them always work.",
        "list: Player keys; labelled by: Player keys"}},
  };
  open([&](wxDialog*, wxNotebook* notebook) {
    for (std::size_t i = 0; i < pages.size(); ++i) {
      // The page has to be shown before it is read: a page behind another isn't on screen for the
      // bus.
      notebook->SetSelection(i);
      std::vector<std::string> arguments{"--labels", pages[i].tab};
      arguments.insert(arguments.end(), pages[i].lines.begin(), pages[i].lines.end());
      // The settle inside the pump lets this program answer the probe's questions while it runs.
      auto const read = talvoro::testing::runProbe(arguments, [this] { settle(10ms); });
      // EXPECT, not ASSERT, so one wrong page doesn't hide the others; the tab's title in the
      // message tells which one failed.
      EXPECT_EQ(read.status, 0) << pages[i].tab << ":\n" << read.output;
    }
  });
}

// "1.25 selected" was heard without the box's name: the box came into focus
// selecting its whole text, and the screen reader's saying of the selection
// cut off the box's name it was saying for the focus.
TEST_F(SettingsPagesProbe, AFilledBoxGetsTheFocusWithoutASelectionCuttingItsNameOff) {
  open([&](wxDialog* dialog, wxNotebook* notebook) {
    auto* account = page(notebook, SettingsPage::Account);
    wxTextCtrl* box = account->textboxes.at("playback.speed");
    // An empty box would have no text to select, and the test would then pass without showing
    // anything.
    ASSERT_FALSE(box->GetValue().empty());
    takeKeyboard(dialog);
    // The slider comes just before the speed box in the tab order, so a single Tab moves the focus
    // into the box the way a user gets there. Calling SetFocus on the box would not test that.
    account->sliders.at("playback.skip_silence")->SetFocus();
    settle(50ms);
    talvoro::testing::TempDir dir;
    // The probe is given this path and the file's appearance is the sign that it is listening. A
    // Tab sent sooner could move the focus before anyone heard it.
    std::string const ready = (dir.path() / "ready").string();
    bool pressed = false;
    auto const heard = talvoro::testing::runProbe({"--focus-alone", ready, "Default speed for new listeners"}, [&] {
      settle(10ms);
      // The pump runs again and again while the probe waits. The flag keeps it to one Tab; a
      // second would carry the focus on past the box.
      if (!pressed && std::filesystem::exists(ready)) {
        pressed = true;
        keys.Char(WXK_TAB);
      }
    });
    // Confirms that the key did reach the box. Without this, a silent probe result could come from
    // the focus having gone elsewhere.
    EXPECT_EQ(wxWindow::FindFocus(), box);
    EXPECT_EQ(heard.status, 0) << heard.output;
  });
}

struct PageKeyCase {
  SettingsPage page;
  // A function and not a pointer, since the table is made before the dialog opens and the controls
  // don't exist yet. It is called with the page once that page is shown.
  std::function<wxWindow*(kit::ViewPanel&)> focus;
  // Names the focused control in the failure messages.
  char const* fault;  // what took the keys before
};

// Ctrl+PageDown and Ctrl+PageUp change the page from wherever the focus is
// in it (from the first page back to the last), and the focus goes into the
// page shown.
TEST_F(SettingsPagesProbe, PageKeysChangeThePageWhereverTheFocusIs) {
  // Lists, a slider, a choice and a text box each handle keys of their own, so each kind gets a
  // case. None is on the last page, which is why the check after Ctrl+PageDown can use at + 1
  // without wrapping round.
  std::vector<PageKeyCase> const cases{
      {SettingsPage::Blocked, [](kit::ViewPanel& p) { return p.lists.at("blocked_people")->window(); },
       "the Blocked people list"},
      {SettingsPage::Audio, [](kit::ViewPanel& p) { return p.sliders.at("level"); }, "a slider"},
      {SettingsPage::Audio, [](kit::ViewPanel& p) { return p.choices.at("microphone"); }, "a choice"},
      {SettingsPage::Account, [](kit::ViewPanel& p) { return p.textboxes.at("feed.page_size"); }, "a text box"},
      {SettingsPage::Sounds, [](kit::ViewPanel& p) { return p.lists.at("sounds")->window(); }, "the Sounds list"},
  };
  open([&](wxDialog* dialog, wxNotebook* notebook) {
    // Done once for all cases: the simulated keys go to the window that has the keyboard, which
    // must be this dialog.
    takeKeyboard(dialog);
    int const count = static_cast<int>(notebook->GetPageCount());
    for (auto const& c : cases) {
      int const at = static_cast<int>(c.page);
      notebook->SetSelection(static_cast<std::size_t>(at));
      settle(30ms);
      wxWindow* target = c.focus(*page(notebook, c.page));
      target->SetFocus();
      // The focus moves through the X server and arrives later, so the key is sent only when the
      // control really has it. An ASSERT ends the whole run, as the key would otherwise go to the
      // wrong control.
      ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == target; })) << c.fault;
      keys.Char(WXK_PAGEDOWN, wxMOD_CONTROL);
      // The key travels through the X server as well, so the page changes some time after Char
      // returns; the wait gives it up to 2 seconds.
      EXPECT_TRUE(settleUntil([&] { return notebook->GetSelection() == at + 1; }, 2s))
          << "Ctrl+PageDown was taken by " << c.fault;
      wxWindow* focused = wxWindow::FindFocus();
      // IsDescendant also holds for the page itself, so the focus may be on the page or on any
      // control in it. Focus left on the hidden page, or nowhere, fails.
      EXPECT_TRUE(focused != nullptr && notebook->GetPage(static_cast<std::size_t>(at + 1))->IsDescendant(focused))
          << "after Ctrl+PageDown from " << c.fault << " the focus is not on the page shown";

      target->SetFocus();
      // Goes back to the starting page, as Ctrl+PageDown moved off it, so that Ctrl+PageUp is
      // tried from the same control.
      notebook->SetSelection(static_cast<std::size_t>(at));
      settle(30ms);
      target->SetFocus();
      ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == target; })) << c.fault;
      keys.Char(WXK_PAGEUP, wxMOD_CONTROL);
      // Adding count before taking the remainder keeps the number from going below zero. With 8
      // pages, Account at 0 gives (0 + 7) % 8 = 7, the last page, and Audio at 2 gives 9 % 8 = 1.
      EXPECT_TRUE(settleUntil([&] { return notebook->GetSelection() == (at + count - 1) % count; }, 2s))
          << "Ctrl+PageUp was taken by " << c.fault;
    }
  });
}

}  // namespace
}  // namespace talvoro::ui
