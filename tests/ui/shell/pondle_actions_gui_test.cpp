// The further actions of a pondle menu and the dialogs they open, against
// the local service.
#include <wx/checklst.h>
#include <wx/dataview.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/textdlg.h>

#include "audio/playback_controller.h"
#include "tests/support/control_events.h"
#include "tests/support/menu_items.h"
#include "tests/support/text_answer.h"
#include "tests/ui/actions_fixture.h"
#include "ui/shell/add_to_playlist.h"
#include "ui/shell/more_actions.h"
#include "ui/shell/pondle_edit.h"
#include "ui/shell/report_dialog.h"

namespace talvoro::ui::testing {
namespace {

using talvoro::testing::click;
using talvoro::testing::TypeText;

// Checks or unchecks a row as a click on its box would.
void check(kit::FormDialog* form, unsigned row, bool on) {
  wxCheckListBox* box = form->body->checklists.at("playlists");
  // Check() moves the mark but sends no event, so the handler would hear nothing; the event below
  // stands in for the one a click sends.
  box->Check(row, on);
  wxCommandEvent event(wxEVT_CHECKLISTBOX, box->GetId());
  event.SetInt(static_cast<int>(row));
  event.SetEventObject(box);
  box->GetEventHandler()->ProcessEvent(event);
}

// Adds a helper for forms that may not be up yet when the call that asks for them returns. Calls
// that show their dialog before returning go to wxTEST_DIALOG directly.
class PondleActionsTest : public ActionsTest {
 protected:
  // Runs `open` until the form it shows was answered by `answer`; whether a
  // form was shown.
  bool answered(std::function<void()> const& open, std::function<int(kit::FormDialog*)> const& answer) {
    bool shown = false;
    // The wait belongs inside the tested block: wxTEST_DIALOG hooks modal dialogs only while that
    // block runs, so a form that appears after `open` returned would otherwise miss its answer.
    wxTEST_DIALOG(
        {
          open();
          pumpUntil([&] { return shown; });
        },
        WithForm([&](kit::FormDialog* form) {
          shown = true;
          return answer(form);
        }));
    return shown;
  }
};

TEST_F(PondleActionsTest, MenuEndsWithTheOwnersActionsAndNothingSignedOut) {
  wxMenu own;
  own.Append(wxID_ANY, "&Play");
  appendMoreActions(own, frame, context, pondle("p1"), CancelToken{}, {});
  // The empty string is the separator. The owner of p1 is offered pin, save, edit and delete but
  // no report; the bubble test below shows the other set.
  EXPECT_EQ(menuLabels(own), (std::vector<std::string>{"&Play", "", "&Add to playlist\u2026", "P&in to your profile",
                                                    "&Save audio\u2026", "&Edit\u2026", "&Delete\u2026"}));
  signOut();
  wxMenu none;
  appendMoreActions(none, frame, context, pondle("p1"), CancelToken{}, {});
  EXPECT_EQ(none.GetMenuItemCount(), 0u);
}

// A pin outlives the view it was started from. The token is cancelled and the panel destroyed
// before the loop is pumped for the answer, so a handler that still used the panel would touch a
// deleted window: Destroy() deletes a child window at once.
TEST_F(PondleActionsTest, PinIsSpokenAfterItsViewClosed) {
  auto* view = new wxPanel(frame);
  CancelScope viewToken;
  wxMenu menu;
  appendMoreActions(menu, view, context, pondle("p1"), viewToken.token(), {});
  runItem(menu, "P&in to your profile");
  viewToken.cancel();
  view->Destroy();
  EXPECT_TRUE(pumpUntil([&] { return saidText("Pinned to your profile"); }));
  EXPECT_EQ(requestsOnPath("POST", "/pondles/p1/pin"), 1u);
}

TEST_F(PondleActionsTest, ConfirmedDeleteStopsThePlayingPondleAndTellsTheView) {
  auto const p1 = pondle("p1");
  context.playback.play(p1);
  ASSERT_TRUE(context.playback.current());
  std::vector<std::string> removed;
  std::string question;
  // Answer presses OK and fills `question` with the dialog's text. The ids go into a vector, so a
  // callback run twice would show as two entries.
  wxTEST_DIALOG(deletePondle(frame, context, p1, CancelToken{}, [&](std::string const& id) { removed.push_back(id); }),
                Answer(wxID_OK, &question));
  EXPECT_FALSE(question.empty());
  ASSERT_TRUE(pumpUntil([&] { return saidText("Pondle deleted"); }));
  EXPECT_EQ(requestsTo("DELETE", "/pondles/p1"), 1u);
  EXPECT_FALSE(context.playback.current());
  EXPECT_EQ(removed, std::vector<std::string>{"p1"});
}

TEST_F(PondleActionsTest, KeepSendsNothingAndAGoneViewGetsNoCallback) {
  auto const p1 = pondle("p1");
  wxTEST_DIALOG(deletePondle(frame, context, p1, CancelToken{}, {}), Answer(wxID_CANCEL));
  // A count of zero means something only once work has settled; a request still on its way would
  // be missed here.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("DELETE", "/pondles/p1"), 0u);
  EXPECT_TRUE(said().empty());

  // Second half: the delete is confirmed, then the view's token is cancelled before the answer is
  // waited for. The outcome is still spoken, but `called` must stay false, because a callback may
  // refer to a view that is gone.
  CancelScope gone;
  bool called = false;
  wxTEST_DIALOG(deletePondle(frame, context, p1, gone.token(), [&](std::string const&) { called = true; }),
                Answer(wxID_OK));
  gone.cancel();
  EXPECT_TRUE(pumpUntil([&] { return saidText("Pondle deleted"); }));
  EXPECT_FALSE(called);
}

TEST_F(PondleActionsTest, ModeratorRemovesAnothersPondleFromTheBubble) {
  service.pondleRoutes->setRole(userId, "b-1", "mod");
  wxMenu menu;
  PondleMenuOptions options;
  options.managesBubble = true;
  std::string removed;
  options.onRemoved = [&](std::string const& id) { removed = id; };
  appendMoreActions(menu, frame, context, pondle("pb"), CancelToken{}, options);
  // The menu was empty, yet the separator comes first: it is appended without regard to what is
  // there. Pin, save, edit and delete are missing, and removing from the bubble and reporting take
  // their place.
  EXPECT_EQ(menuLabels(menu), (std::vector<std::string>{"", "&Add to playlist\u2026", "Re&move from bubble\u2026",
                                                     "&Report\u2026"}));
  wxTEST_DIALOG(runItem(menu, "Re&move from bubble\u2026"), Answer(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Pondle removed"); }));
  EXPECT_EQ(removed, "pb");
}

TEST_F(PondleActionsTest, EditRefusesABlankTitleAndKeepsAnAudienceItCannotShow) {
  auto odd = pondle("p1");
  odd.visibility = "friends";  // a word the choice does not know
  std::optional<sdk::models::Pondle> edited;
  wxTEST_DIALOG(editPondle(frame, context, odd, CancelToken{}, [&](sdk::models::Pondle const& p) { edited = p; }),
                WithForm([&](kit::FormDialog* form) {
                  // The choice falls back to "Public" for the unknown word, but only on display:
                  // sending it would change the audience without the user having asked, which is
                  // why the body checked below has no visibility key.
                  EXPECT_EQ(form->body->choices.at("visibility")->GetStringSelection(), "Public");
                  form->body->textboxes.at("title")->ChangeValue("  \t ");
                  // A title of only spaces and a tab counts as blank: the form speaks the refusal,
                  // sends no PATCH and stays open for another try.
                  submit(form);
                  EXPECT_TRUE(saidText("Add a title"));
                  EXPECT_EQ(requestsOnPath("PATCH", "/pondles/p1"), 0u);
                  form->body->textboxes.at("title")->ChangeValue(" Lake at dawn ");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_EQ(lastBody("PATCH", "/pondles/p1"),
            nlohmann::json::parse(R"({"title":"Lake at dawn","is_explicit":false,"is_ai":false})"));
  EXPECT_TRUE(saidText("Saved"));
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->title, "Lake at dawn");
}

TEST_F(PondleActionsTest, EditOutsideABubbleSendsItsTierUnchanged) {
  wxTEST_DIALOG(editPondle(frame, context, pondle("p1"), CancelToken{}, {}), WithForm([&](kit::FormDialog* form) {
                  // Here the stored word is one the choice knows, so it is shown as "Followers"
                  // and goes out again as "followers", unlike the unknown word above, which is
                  // left out.
                  EXPECT_EQ(form->body->choices.at("visibility")->GetStringSelection(), "Followers");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_EQ(lastBody("PATCH", "/pondles/p1").value("visibility", ""), "followers");
}

// Sign-out or a closed page destroys the view under an open form: the
// caller's callback is not run.
TEST_F(PondleActionsTest, AnEditSavedAfterTheViewWentDoesNotCallIt) {
  CancelScope view;
  bool called = false;
  wxTEST_DIALOG(editPondle(frame, context, pondle("p1"), view.token(), [&](sdk::models::Pondle const&) { called = true; }),
                WithForm([&](kit::FormDialog* form) {
                  // The wait comes after the cancel on purpose: the token has to go while the save
                  // is under way, before its answer is handled.
                  form->submit();
                  view.cancel();
                  pumpUntil([&] { return !form->isBusy(); });
                  return wxID_OK;
                }));
  EXPECT_TRUE(saidText("Saved"));
  EXPECT_FALSE(called);
}

TEST_F(PondleActionsTest, ReportListsActiveReasonsForPondlesAndSendsTrimmedDetails) {
  auto const report = [&] { reportContent(frame, context, CancelToken{}, "pondle", "p-2", "this pondle"); };
  std::vector<std::string> ids;
  EXPECT_TRUE(answered(report, [&](kit::FormDialog* form) {
    auto& reasons = *form->body->lists.at("reason");
    // selectRow() answers false past the last row, which ends the loop; the ids gathered are those
    // the list offers, in its order.
    for (std::size_t row = 0; reasons.selectRow(row); ++row) ids.push_back(reasons.selectedId());
    // Inactive reasons, other kinds and a kind written in capitals are left out.
    EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "6"}));
    reasons.refresh(true);
    return wxID_CANCEL;
  }));

  quiet();
  EXPECT_TRUE(answered(report, [&](kit::FormDialog* form) {
    // Nothing chosen (GTK selects the first row when the list takes the focus).
    if (auto* rows = dynamic_cast<wxDataViewCtrl*>(form->body->lists.at("reason")->window())) rows->UnselectAll();
    EXPECT_FALSE(form->body->lists.at("reason")->selectedRow());
    submit(form);
    EXPECT_TRUE(saidText("Choose a reason"));
    EXPECT_EQ(requestsOnPath("POST", "/reports"), 0u);
    // Row 1 of the ids 1, 2, 6 is reason 2, which the body below carries as the number 2.
    form->body->lists.at("reason")->selectRow(1);
    form->body->textboxes.at("details")->ChangeValue(" x ");
    Reply broken = Reply::error(500, "INTERNAL", "Something broke");
    // One failure only: the first submit gets the 500, and the second reaches the service's own
    // route with the form still open and its contents unchanged.
    broken.times = 1;
    service.api.script("POST", "/reports", broken);
    submit(form);
    EXPECT_TRUE(saidStarting("Report not sent: "));
    EXPECT_FALSE(saidText("Report sent. Thank you."));
    submit(form);
    EXPECT_TRUE(saidText("Report sent. Thank you."));
    return wxID_OK;
  }));
  EXPECT_EQ(requestsOnPath("POST", "/reports"), 2u);
  EXPECT_EQ(lastBody("POST", "/reports"),
            nlohmann::json::parse(R"({"reason_id":2,"target_id":"p-2","target_type":"pondle","free_text":"x"})"));

  // Blank details send no key at all.
  EXPECT_TRUE(answered(report, [&](kit::FormDialog* form) {
    form->body->lists.at("reason")->selectRow(0);
    form->body->textboxes.at("details")->ChangeValue(" \n ");
    submit(form);
    return wxID_OK;
  }));
  // If this third report had not gone out, the last body would still be the one with "x" in it and
  // the check would fail.
  EXPECT_FALSE(lastBody("POST", "/reports").contains("free_text"));
}

TEST_F(PondleActionsTest, ReportDetailsAreCappedAtAThousandCharacters) {
  EXPECT_TRUE(answered([&] { reportContent(frame, context, CancelToken{}, "pondle", "p-2", "this pondle"); },
                       [&](kit::FormDialog* form) {
                         wxTextCtrl* details = form->body->textboxes.at("details");
                         details->SetValue(wxString(wxUniChar(0xE9), 1200));  // sends the text event, as typing does
                         // U+00E9 takes two bytes in UTF-8, so a cap that counted bytes would stop
                         // at 500; 1000 left of 1200 shows that characters are counted.
                         EXPECT_EQ(details->GetValue().length(), 1000u);
                         return wxID_CANCEL;
                       }));
}

TEST_F(PondleActionsTest, AddToPlaylistSendsEachToggleAndPutsAMarkBackOnFailure) {
  // One playlist already holds p1 and the other does not, which gives a row to uncheck and a row
  // to check.
  auto const walks = service.actionRoutes->addPlaylist(userId, "Walks", "public", {"p1"});
  auto const later = service.actionRoutes->addPlaylist(userId, "Later", "private");
  EXPECT_TRUE(answered([&] { addToPlaylist(frame, context, pondle("p1"), CancelToken{}); },
                       [&](kit::FormDialog* form) {
                         wxCheckListBox* box = form->body->checklists.at("playlists");
                         EXPECT_EQ(box->GetCount(), 2u);
                         EXPECT_EQ(box->GetString(0), "Walks, 1 pondle");
                         EXPECT_TRUE(box->IsChecked(0));
                         EXPECT_FALSE(box->IsChecked(1));
                         EXPECT_EQ(box->GetSelection(), 0) << "the first Down must reach the second row";
                         check(form, 1, true);
                         pumpUntil([&] { return saidText("Added to Later"); });
                         EXPECT_EQ(box->GetString(1), "Later, 1 pondle") << "the row's count follows";
                         EXPECT_TRUE(box->IsChecked(1));
                         Reply broken = Reply::error(500, "INTERNAL", "Broke");
                         broken.times = 1;
                         service.api.script("DELETE", "/playlists/" + walks + "/items/p1", broken);
                         check(form, 0, false);
                         pumpUntil([&] { return saidStarting("Couldn't update Walks: "); });
                         EXPECT_TRUE(box->IsChecked(0));  // the failed removal puts the mark back
                         return wxID_OK;
                       }));
  EXPECT_TRUE(saidText("Added to Later"));
  EXPECT_EQ(lastBody("POST", "/playlists/" + later + "/items"), nlohmann::json::parse(R"({"pondle_public_id":"p1"})"));
  EXPECT_EQ(service.actionRoutes->playlist(walks)->items, std::vector<std::string>{"p1"});
}

TEST_F(PondleActionsTest, NewPlaylistIsMadeWithTheTrimmedNameAndGetsThePondle) {
  // Done by hand instead of through `answered`, because two dialogs need answers: the form, then
  // the name prompt that its button opens from inside it. wxTEST_DIALOG hands the answers out in
  // order.
  bool shown = false;
  wxTEST_DIALOG(
      {
        addToPlaylist(frame, context, pondle("p-2"), CancelToken{});
        pumpUntil([&] { return shown; });
      },
      WithForm([&](kit::FormDialog* form) {
        shown = true;
        EXPECT_EQ(form->body->checklists.at("playlists")->GetCount(), 0u);
        click(form->body->buttons.at("new"));
        pumpUntil([&] { return saidText("Added to Mix"); });
        EXPECT_TRUE(form->body->checklists.at("playlists")->IsChecked(0));
        return wxID_OK;
      }),
      TypeText(" Mix "));
  EXPECT_EQ(lastBody("POST", "/playlists"), nlohmann::json::parse(R"({"name":"Mix"})"));
  auto const made = lastBody("POST", "/playlists");
  bool added = false;
  // The id of the new playlist is not known here, so the request is looked for by the end of its
  // path and its body. Parsing without exceptions turns a body that is not JSON into a value that
  // matches nothing.
  for (auto const& request : service.api.requests())
    added = added || (request.method == "POST" && request.path.ends_with("/items") &&
                      nlohmann::json::parse(request.body, nullptr, false) ==
                          nlohmann::json::parse(R"({"pondle_public_id":"p-2"})"));
  EXPECT_TRUE(added);
}

}  // namespace
}  // namespace talvoro::ui::testing
