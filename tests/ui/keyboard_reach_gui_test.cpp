// Tab reaches every button of each view and dialog once, in the order the
// buttons are read on screen, and a dialog's default button comes before
// Cancel: the walk presses Tab through the X server as a user does.
#include <wx/dialog.h>

#include "tests/support/tab_walk.h"
#include "tests/ui/actions_fixture.h"
#include "ui/shell/add_to_playlist.h"
#include "ui/comments/comments_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/notifications/notifications_view.h"
#include "ui/playlists/playlist_form.h"
#include "ui/playlists/playlist_view.h"
#include "ui/playlists/playlists_view.h"
#include "ui/pondle/pondle_view.h"
#include "ui/people/profile_editor.h"
#include "ui/shell/report_dialog.h"

namespace talvoro::ui::testing {
namespace {

using talvoro::testing::buttonLabels;
using talvoro::testing::buttonsInReadingOrder;
using talvoro::testing::walkTab;
using talvoro::testing::WhenDialogShown;
using Labels = std::vector<std::string>;

std::string const kEllipsis = "\u2026";

struct Walked {
  Labels tabbed;  // the buttons Tab met, in turn
  Labels read;    // the buttons on screen, in reading order
};

class KeyboardReachTest : public ActionsTest {
 protected:
  // Walks the view on top of the stack from the focus it gives itself.
  Walked walkView(kit::ViewPanel* view) {
    settle(100ms);
    wxWindow* first = view->initialFocus();
    first->SetFocus();
    pumpUntil([&] { return wxWindow::FindFocus() == first; });
    return {buttonLabels(walkTab(frame)), buttonsInReadingOrder(view)};
  }

  // Opens a dialog with `open`, walks it once it shows and cancels it.
  Walked walkDialog(std::function<void()> const& open) {
    Walked walked;
    bool done = false;
    WhenDialogShown hook([&](wxDialog* dialog) {
      walked = {buttonLabels(walkTab(dialog)), buttonsInReadingOrder(dialog)};
      done = true;
      dialog->EndModal(wxID_CANCEL);
    });
    open();
    EXPECT_TRUE(pumpUntil([&] { return done; }, 20s)) << "the dialog never showed";
    return walked;
  }

  template <typename View>
  View* pushLoaded(View* view, std::function<bool(View*)> const& loaded) {
    push(view);
    EXPECT_TRUE(pumpUntil([&] { return loaded(view); }));
    return view;
  }

  static bool summaryLoaded(kit::ViewPanel* view) {
    return !view->textboxes.at("summary")->GetValue().StartsWith(wxString::FromUTF8("Loading"));
  }
};

TEST_F(KeyboardReachTest, TabMeetsEveryButtonOnceInReadingOrder) {
  auto const playlistId = service.actionRoutes->addPlaylist(userId, "Walks", "public", {"p1", "p-2"});
  struct Case {
    char const* name;
    std::function<Walked()> walk;
    Labels buttons;
  };
  Case const cases[] = {
      {"Home",
       [&] {
         auto* home = pushLoaded<FeedsView>(new FeedsView(stack, context),
                                            [](FeedsView* v) { return v->feed != nullptr && !v->feed->loading; });
         return walkView(home);
       },
       {"Actions" + kEllipsis, "Load more"}},
      {"a pondle's page",
       [&] {
         auto* page = pushLoaded<PondleView>(new PondleView(stack, context, pondle("p1")), [](PondleView* v) {
           return summaryLoaded(v) && v->comments->texts.at("status")->GetLabel() != wxString::FromUTF8("Loading comments\u2026");
         });
         return walkView(page);
       },
       {"Play", "React" + kEllipsis, "Bookmark", "More" + kEllipsis, "Comment actions" + kEllipsis, "Send",
        "Record audio comment"}},
      {"Notifications",
       [&] {
         auto* view = pushLoaded<NotificationsView>(new NotificationsView(stack, context),
                                                    [](NotificationsView* v) { return !v->loading; });
         return walkView(view);
       },
       {"Actions" + kEllipsis, "Mark all read"}},
      {"the user's playlists",
       [&] {
         auto* view = pushLoaded<PlaylistsView>(new PlaylistsView(stack, context, userId), [](PlaylistsView* v) {
           return v->texts.at("status")->GetLabel() != wxString::FromUTF8("Loading\u2026");
         });
         return walkView(view);
       },
       {"New playlist" + kEllipsis, "Edit" + kEllipsis, "Delete" + kEllipsis}},
      {"a playlist of the user's",
       [&] {
         auto* view = pushLoaded<PlaylistView>(new PlaylistView(stack, context, playlistId), summaryLoaded);
         return walkView(view);
       },
       {"Play all", "Edit" + kEllipsis}},
      {"the report dialog",
       [&] { return walkDialog([&] { reportContent(frame, context, CancelToken{}, "pondle", "p-2", "this pondle"); }); },
       {"Submit report", "Cancel"}},
      {"the profile editor",
       [&] {
         nlohmann::json me{{"id", userId}, {"username", "ann"}, {"created_at", "2026-11-01T09:00:00Z"}};
         return walkDialog([&] { editProfile(frame, context, me.get<sdk::models::ProfileDetail>(), {}); });
       },
       {"Save changes", "Cancel"}},
      {"add to playlist",
       [&] { return walkDialog([&] { addToPlaylist(frame, context, pondle("p1"), CancelToken{}); }); },
       {"New playlist" + kEllipsis, "Done", "Cancel"}},
      {"the new playlist form",
       [&] { return walkDialog([&] { editPlaylist(frame, context, nullptr, {}); }); },
       {"Create", "Cancel"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Walked const walked = c.walk();
    EXPECT_EQ(walked.read, c.buttons) << "the buttons on screen";
    EXPECT_EQ(walked.tabbed, c.buttons) << "the buttons Tab met";
  }
}

}  // namespace
}  // namespace talvoro::ui::testing
