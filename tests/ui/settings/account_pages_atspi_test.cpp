// The Account and Blocked people pages the way a screen reader finds them:
// the account's controls by their labels with their values, and the blocked
// list's rows, read over the accessibility bus.
#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/testing.h>

#include <functional>
#include <string>

#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "ui/settings/settings_dialog.h"
#include "tests/ui/settings/settings_dialog_driver.h"
#include "ui/settings/settings_services.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using settings_tests::WithSettings;


class AccountPagesProbe : public talvoro::testing::ViewTest {};

TEST_F(AccountPagesProbe, AScreenReaderReadsTheAccountControlsAndTheBlockedList) {
  signIn();
  service.profileRoutes->blockMany(userId, 120);
  // The dialog exists only while openSettings runs, so everything is checked from the callback
  // inside it.
  wxTEST_DIALOG(openSettings(frame, context, SettingsPage::Account),
                WithSettings([&](wxDialog*, wxNotebook* notebook) {
                  auto* account = dynamic_cast<kit::ViewPanel*>(notebook->GetPage(0));
                  // The "result" text appears together with the account's rows. Probing earlier
                  // would meet a page without its controls.
                  ASSERT_TRUE(settleUntil([&] { return account->texts.count("result") != 0; }));
                  // Each entry gives a control's role, its label and its value. The callback keeps
                  // events moving while the probe reads, since the application has to answer it
                  // meanwhile.
                  auto const controls = talvoro::testing::runWindowProbe(
                      {"check box: Private account = off", "choice: Who can message you = Everyone",
                       "choice: Who can see your new pondles = Followers", "slider: Silence skipping strength = 4",
                       "check box: Play the next pondle on its own = off", "text: Pondles per page = 30",
                       "text: Email = ann@example.org", "button: Change email…", "button: Delete account…"},
                      [this] { settle(10ms); });
                  EXPECT_EQ(controls.status, 0) << controls.output;

                  notebook->SetSelection(1);
                  auto* blocked = dynamic_cast<kit::ViewPanel*>(notebook->GetPage(1));
                  // The status line gives the service's total and so marks the end of the first
                  // load.
                  ASSERT_TRUE(settleUntil(
                      [&] { return blocked->texts.at("status")->GetLabel() == "120 people blocked."; }));
                  // The list is expected to have 50 rows, not 120: one page is loaded until the
                  // selection reaches its end.
                  auto const list = talvoro::testing::runProbe({"Blocked people", "50", "Blocked Person 1, @muted1"},
                                                               [this] { settle(10ms); });
                  EXPECT_EQ(list.status, 0) << list.output;
                }, true));
}

}  // namespace
}  // namespace talvoro::ui
