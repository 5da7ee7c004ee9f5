// The playlist lists and the report dialog's reasons the way a screen reader
// finds them: by their names, with the selected row read as its spoken line.
#include <gtest/gtest.h>
#include <wx/checklst.h>
#include <wx/timer.h>

#include <functional>

#include "kit/form_dialog.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "ui/shell/add_to_playlist.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/shell/report_dialog.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;

// The playlist views are pushed on the stack and probed straight from the test body. The report
// dialog holds its caller in a modal loop, so its test arms whenFormRuns first and opens the
// dialog afterwards.
class PlaylistsAtspiTest : public testing::ViewTest {
 protected:
  // Runs `act` once a form is shown for real, from inside its modal loop,
  // then closes it; gives up (closing nothing) after a while.
  void whenFormRuns(std::function<void(kit::FormDialog&)> act) {
    // On the heap because this method returns before any form is shown; the handler then owns the
    // timer and frees it on either way out.
    auto* timer = new wxTimer();
    auto const deadline = std::chrono::steady_clock::now() + 20s;
    timer->Bind(wxEVT_TIMER, [timer, act, deadline](wxTimerEvent&) {
      for (wxWindow* window : wxTopLevelWindows) {
        auto* form = dynamic_cast<kit::FormDialog*>(window);
        if (form == nullptr || !form->IsModal() || !form->IsShown()) continue;
        // Stopped before act runs: act may pump events itself, and a further tick would enter this
        // handler again while the form is still modal.
        timer->Stop();
        act(*form);
        form->EndModal(wxID_CANCEL);
        // Deleted only after this handler has returned, since the timer is the source of the event
        // being handled and holds the running lambda.
        wxTheApp->CallAfter([timer] { delete timer; });
        return;
      }
      if (std::chrono::steady_clock::now() > deadline) {
        timer->Stop();
        ADD_FAILURE() << "the form never showed";
        wxTheApp->CallAfter([timer] { delete timer; });
      }
    });
    timer->Start(20);
  }
};

TEST_F(PlaylistsAtspiTest, AScreenReaderFindsThePlaylistsAndThePondlesInOne) {
  signIn();
  auto const walks = service.actionRoutes->addPlaylist(userId, "Walks", "private", {"p-1", "p-2"});
  service.actionRoutes->addPlaylist(userId, "Later", "friends");
  auto* mine = push(new PlaylistsView(stack, context, userId));
  // Row 1 exists only once both playlists have arrived, so the selection waits for the count.
  ASSERT_TRUE(pumpUntil([&] { return mine->source.rowCount() == 2; }));
  ASSERT_TRUE(mine->list->selectRow(1));
  settle();
  auto const lists = testing::runProbe({"Your playlists", "2", "Later, 0 pondles, friends"}, [this] { settle(10ms); });
  EXPECT_EQ(lists.status, 0) << lists.output;

  auto* playlist = push(new PlaylistView(stack, context, walks));
  ASSERT_TRUE(pumpUntil([&] { return playlist->source.rowCount() == 2; }));
  ASSERT_TRUE(playlist->list->selectRow(1));
  settle();
  // The expected line comes from the source's own rowText(1), so this checks that the text reaches
  // the reader, whatever its wording.
  auto const pondles = testing::runProbe(
      {"Pondles in this playlist", "2", playlist->source.rowText(1).utf8_string()}, [this] { settle(10ms); });
  EXPECT_EQ(pondles.status, 0) << pondles.output;
}

TEST_F(PlaylistsAtspiTest, AScreenReaderReadsTheReasonsWhileTheReportDialogRuns) {
  signIn();
  testing::ProbeResult probe;
  bool probed = false;
  whenFormRuns([&](kit::FormDialog& form) {
    auto& reasons = *form.body->lists.at("reason");
    reasons.selectRow(1);
    settle();
    probe = testing::runProbe({"Reason", "3", "Harassment. Targeting or bullying someone"}, [this] { settle(10ms); });
    probed = true;
  });
  reportContent(frame, context, CancelToken{}, "pondle", "p-2", "this pondle");
  // Without this, a dialog that never ran act would leave probe at its default values, which say
  // nothing about the names.
  ASSERT_TRUE(pumpUntil([&] { return probed; }, 60s));
  EXPECT_EQ(probe.status, 0) << probe.output;
}

}  // namespace
}  // namespace talvoro::ui
