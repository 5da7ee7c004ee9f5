// The settings dialog and the licences the way a screen reader finds them:
// the notebook's page tabs, the "Sounds", "Menu shortcuts" and "Global
// hotkeys" lists and the licences' "Software" list, read over the
// accessibility bus.
#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/atspi_probe.h"
#include "tests/support/service_fixture.h"
#include "ui/settings/licences.h"
#include "ui/settings/settings_dialog.h"
#include "tests/ui/settings/settings_dialog_driver.h"
#include "ui/settings/settings_services.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using settings_tests::OneHotkey;

// Shows the modal dialog on screen and acts on it.
class OnScreen : public wxExpectModalBase<wxDialog, OnScreen> {
 public:
  explicit OnScreen(std::function<void(wxDialog*)> act) : act(std::move(act)) {}

 protected:
  // The test hook takes the place of the modal run, which would have shown the dialog. Show and
  // Hide put it on screen just while act runs, since the accessibility bus reports windows that
  // are really there.
  int OnInvoked(wxDialog* dialog) const override {
    dialog->Show();
    act(dialog);
    dialog->Hide();
    return wxID_CLOSE;
  }

 private:
  std::function<void(wxDialog*)> act;
};


class SettingsProbe : public testing::ServiceTest<localservice::ApiServer> {
 protected:
  SettingsProbe() {
    frame = new wxFrame(nullptr, wxID_ANY, "Talvoro");
    auto* bar = new wxMenuBar();
    auto* view = new wxMenu();
    // The one menu item with a key. The tab parts its label from the key and the ampersand marks
    // the access letter, so the list reads "Refresh, Ctrl+R (View)" and has 1 row.
    view->Append(wxID_REFRESH, "&Refresh\tCtrl+R");
    bar->Append(view, "&View");
    frame->SetMenuBar(bar);
    frame->Show();
    auto& s = services.settings;
    s.sounds = {{"new-message", "New message"}, {"new-notification", "New notification"}};
    // Row 0 is on and row 1 off, so the probe must hear "New message, on" for the first of 2 rows.
    s.soundOn = [](std::size_t row) { return row == 0; };
    s.setSoundOn = [](std::size_t, bool) {};
    // The editor belongs to the fixture; the dialog gets a plain pointer to it, which holds for as
    // long as the fixture lives.
    s.hotkeys = [this](app::AppContext&) -> HotkeyEditor* { return &hotkeys; };
    s.resourcesDir = dir.path().string();
  }
  ~SettingsProbe() override {
    frame->Destroy();
    settle(20ms);
  }

  wxFrame* frame = nullptr;
  OneHotkey hotkeys;
};

TEST_F(SettingsProbe, AScreenReaderReadsTheTabsAndTheSettingsLists) {
  auto ctx = lend();
  wxTEST_DIALOG(openSettings(frame, ctx, SettingsPage::Sounds), OnScreen([&](wxDialog* dialog) {
                  // The probe's questions are answered by this program's own event loop, so the
                  // loop has to keep turning while the probe runs. Without the pump the two would
                  // wait for each other.
                  auto pump = [this] { settle(10ms); };
                  // The role and the start of the title are checked together; the star leaves the
                  // rest of the title open.
                  auto const role = testing::runProbe({"--windows", "dialog: Settings*"}, pump);
                  EXPECT_EQ(role.status, 0) << role.output;
                  auto const tabs = testing::runWindowProbe(
                      {"tab: Account", "tab: Blocked people", "tab: Audio", "tab: Hangouts", "tab: Games",
                       "tab: Announcements", "tab: Sounds", "tab: Shortcuts"},
                      pump);
                  EXPECT_EQ(tabs.status, 0) << tabs.output;
                  // The arguments are the list's name, its number of rows and the text of a row.
                  // The same form serves the other lists.
                  auto const sounds = testing::runProbe({"Sounds", "2", "New message, on"}, pump);
                  EXPECT_EQ(sounds.status, 0) << sounds.output;
                  auto* notebook = dynamic_cast<wxNotebook*>(wxWindow::FindWindowByName("notebook", dialog));
                  ASSERT_NE(notebook, nullptr);
                  // The page's enum value is also its index in the notebook. The three lists read
                  // from here on are on the Shortcuts page, so it has to be the page shown.
                  notebook->SetSelection(static_cast<std::size_t>(SettingsPage::Shortcuts));
                  auto const menu = testing::runProbe({"Menu shortcuts", "1", "Refresh, Ctrl+R (View)"}, pump);
                  EXPECT_EQ(menu.status, 0) << menu.output;
                  // Each keypad key is listed with the key beside it that a
                  // screen reader leaves to the program.
                  auto const player = testing::runProbe({"Player keys", "8", "Play or pause, Space"}, pump);
                  EXPECT_EQ(player.status, 0) << player.output;
                  // Label, keys and state come from OneHotkey's single row, whose last value,
                  // true, is read as "on".
                  auto const global =
                      testing::runProbe({"Global hotkeys", "1", "Show or hide Talvoro, Ctrl+Alt+Shift+R, on"}, pump);
                  EXPECT_EQ(global.status, 0) << global.output;
                }));
}

TEST_F(SettingsProbe, AScreenReaderReadsTheLicencesSoftwareList) {
  std::string const section(72, '=');
  std::string const body(72, '-');
  // The file is closed at the end of this statement, before showLicences opens it. Its two entries
  // are the 2 rows the probe expects, with zlib first.
  std::ofstream(dir.path() / "THIRD-PARTY-NOTICES.txt")
      << "These are the libraries.\n" << section << "\nzlib\nZlib\nDebian source package zlib, version 1\n" << body
      << "\nThe zlib licence.\n" << section << "\nfmt\nMIT\nDebian source package fmtlib, version 9\n" << body
      << "\nMIT text\n";
  auto ctx = lend();
  wxTEST_DIALOG(showLicences(frame, ctx), OnScreen([&](wxDialog*) {
                  auto const role = testing::runProbe({"--windows", "dialog: Licences*"}, [this] { settle(10ms); });
                  EXPECT_EQ(role.status, 0) << role.output;
                  // The star lets the row go on after the library's name, so this checks the
                  // list's name, its count and how the row starts, not the row's full wording.
                  auto const software = testing::runProbe({"Software", "2", "zlib*"}, [this] { settle(10ms); });
                  EXPECT_EQ(software.status, 0) << software.output;
                }));
}

}  // namespace
}  // namespace talvoro::ui
