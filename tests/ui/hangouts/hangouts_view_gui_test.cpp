// The live hangouts list, its peek dialog and the new-hangout form against
// the local service in process; forms are answered through wxTEST_DIALOG.
#include <wx/testing.h>

#include "tests/support/form_answer.h"
#include "tests/support/view_fixture.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/list_rules.h"
#include "ui/people/profile_view.h"

namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using talvoro::testing::WithForm;
using namespace std::chrono_literals;

// Runs the live hangouts screen against the in-process service, with a join callback that only
// records the id and title it is given, so a test reads who would be joined without a hangout
// session. Tests seed the service with open(), and show() pushes the screen and returns after its
// first load has ended; a hangout seeded later needs a reload or an announcement to be listed.
// Dialogs are modal, so their checks run in the WithForm callback while the form is open, and the
// id that callback returns becomes the dialog's answer. What was spoken and what was requested
// pile up over a test, so counts include the first load.
class HangoutsViewTest : public talvoro::testing::ViewTest {
 protected:
  HangoutsViewTest() { signIn(); }

  std::string open(std::string const& id, std::string const& owner, std::string const& title) {
    service.hangouts->add(id, owner);
    service.hangouts->describe(id, title, "");
    return id;
  }

  HangoutsView* show() {
    auto* view = push(new HangoutsView(stack, context, [this](std::string const& id, std::string const& title) {
      joined.emplace_back(id, title);
    }));
    // The status leaves "Loading…" on success and on failure alike, so this waits for an answer,
    // not for rows.
    EXPECT_TRUE(pumpUntil([&] { return view->texts.at("status")->GetLabel() != "Loading…"; }));
    return view;
  }

  std::string status(HangoutsView* view) { return view->texts.at("status")->GetLabel().utf8_string(); }

  // Presses the form's OK and waits until its submit has answered.
  void submit(kit::FormDialog* form) {
    form->submit();
    // A submit refused by the form's own checks is never busy, or no longer so, and the wait ends
    // at once.
    pumpUntil([&] { return !form->isBusy(); });
  }

  std::vector<std::pair<std::string, std::string>> joined;
};

TEST_F(HangoutsViewTest, ListsTheLiveHangoutsAndReloadsOnNewsOfOne) {
  ASSERT_TRUE(realtimeUp());
  open("h-1", "u-owl", "Evening chat");
  auto* view = show();
  EXPECT_EQ(status(view), "1 live hangout");
  EXPECT_EQ(view->source().rowCount(), 1u);
  EXPECT_EQ(view->list()->selectedRow(), 0u);
  EXPECT_EQ(view->source().cellText(0, 0), "Evening chat");
  // Matches the whole query, while requestsOnPath below counts by path alone.
  EXPECT_EQ(requestsTo("GET", "/hangouts?visibility=public&status=open&limit=50"), 1u);

  // A new hangout, announced on the same channel after a state event,
  // reloads the list once; the state event before it reloads nothing.
  publish({{"type", "hangout.state"}, {"hangout_id", "h-1"}});
  open("h-2", "u-fox", "Songs");
  service.hangouts->announceNew("h-2");
  EXPECT_TRUE(pumpUntil([&] { return view->source().rowCount() == 2; }));
  // Lets a surplus reload reach the service before the count; without it a second one could slip
  // in after the check.
  ASSERT_TRUE(settleIdle());
  // Two is the first load plus one reload for the announcement; a reload for the state event would
  // make it three.
  EXPECT_EQ(requestsOnPath("GET", "/hangouts"), 2u) << "a state event reloaded the list";
  EXPECT_EQ(status(view), "2 live hangouts");
  // Checked by id, not by row, as the reload may have moved the hangout to another row.
  EXPECT_EQ(view->list()->selectedId(), "h-1");

  // Enter on a row joins it.
  view->list()->onActivate(*view->list()->selectedRow());
  EXPECT_EQ(joined, (std::vector<std::pair<std::string, std::string>>{{"h-1", "Evening chat"}}));
}

TEST_F(HangoutsViewTest, AnEmptyListInvitesAndAFailureKeepsTheRows) {
  auto* view = show();
  EXPECT_EQ(status(view), "No live hangouts. Start one with New hangout.");
  EXPECT_FALSE(view->list()->selectedRow());
  auto menu = view->actionsMenu();
  // With no row selected the menu holds nothing that acts on a hangout, only the way to start one.
  ASSERT_EQ(menu->GetMenuItemCount(), 1u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel().utf8_string(), "&New hangout…");

  open("h-1", "u-owl", "Evening chat");
  view->reload();
  ASSERT_TRUE(pumpUntil([&] { return view->source().rowCount() == 1; }));
  auto fault = localservice::Reply::error(500, "INTERNAL", "Something broke");
  // Spent on a single request, so later loads get the service's real answer again.
  fault.times = 1;
  service.api.script("GET", "/hangouts", fault);
  view->reload();
  // The row count can't signal the failure, as it stays at 1 throughout; the status text is what
  // changes.
  ASSERT_TRUE(pumpUntil([&] { return status(view) != "1 live hangout"; }));
  EXPECT_EQ(status(view), "Couldn't load hangouts: Something broke");
  EXPECT_EQ(view->source().rowCount(), 1u);
  // Nothing was cleared since the start, so this covers the empty load, the good reload and the
  // failed one.
  EXPECT_TRUE(said().empty()) << "a load's outcome is only shown";
}

TEST_F(HangoutsViewTest, AnOlderListAnswerArrivingAfterANewerLoadIsDropped) {
  auto* view = show();
  open("h-1", "u-owl", "Evening chat");
  auto held = std::make_shared<localservice::Gate>();
  auto stale = localservice::Reply::error(500, "INTERNAL", "Something broke");
  stale.gate = held;
  stale.times = 1;
  service.api.script("GET", "/hangouts", stale);
  view->reload();
  // The first reload must have taken the one scripted answer before the second is sent, or the
  // second could be the one held. Two is the first load plus that reload.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/hangouts") == 2; }));
  view->reload();  // answered at once, while the first reload waits at the gate
  ASSERT_TRUE(pumpUntil([&] { return status(view) == "1 live hangout"; }));
  held->open();
  // A request still waiting for its answer has status 0, so this ends once the held one has been
  // answered too.
  ASSERT_TRUE(pumpUntil([&] {
    auto const all = service.api.requests();
    return std::all_of(all.begin(), all.end(), [](auto const& r) { return r.status != 0; });
  }));
  // Answered at the service is not yet handled by the screen; this gives the late error time to
  // arrive and do its damage, if it can.
  settle(200ms);
  EXPECT_EQ(status(view), "1 live hangout") << "the older answer came last and was applied";
  EXPECT_EQ(view->source().rowCount(), 1u);
}

TEST_F(HangoutsViewTest, PeekReadsWhoIsOnStageAndASpeakerOpensTheirProfile) {
  open("h-1", "u-owl", "Evening chat");
  auto* view = show();
  // A copy, used for both peeks, so it doesn't depend on the list's rows staying put.
  auto const hangout = view->source().items.at(0);
  wxTEST_DIALOG(view->peek(hangout), WithForm([&](kit::FormDialog* form) {
                  auto* box = form->body->textboxes.at("status");
                  EXPECT_TRUE(pumpUntil([&] { return box->GetValue() != "Checking who is on stage"; }));
                  EXPECT_EQ(box->GetValue(), "No one here yet");
                  EXPECT_FALSE(form->body->lists.begin()->second->window()->IsShown());
                  return wxID_CANCEL;
                }));
  EXPECT_TRUE(joined.empty());
  EXPECT_TRUE(saidText("No one here yet"));

  service.rooms->addTestPeer("h-1", "u-owl", 0, 0);
  service.rooms->addTestPeer("h-1", "u-wren", 0, 0);
  wxTEST_DIALOG(view->peek(hangout), WithForm([&](kit::FormDialog* form) {
                  auto* box = form->body->textboxes.at("status");
                  EXPECT_TRUE(pumpUntil([&] { return box->GetValue() != "Checking who is on stage"; }));
                  // The owner counts as on stage and the other peer as audience, so the speakers
                  // list has just the owner to select.
                  EXPECT_EQ(box->GetValue(), "1 on stage\n1 in audience");
                  auto& speakers = *form->body->lists.at("speakers");
                  EXPECT_TRUE(speakers.window()->IsShown());
                  EXPECT_EQ(speakers.selectedId(), "u-owl");
                  speakers.onActivate(0);
                  return kPeekOpenProfile;
                }));
  // The profile is pushed once the dialog has ended with this answer, so the wait is outside the
  // form's callback.
  EXPECT_TRUE(pumpUntil([&] { return dynamic_cast<ProfileView*>(stack->current()) != nullptr; }));
  EXPECT_TRUE(joined.empty());
}

TEST_F(HangoutsViewTest, AFailedPeekOffersTryAgainAndAnAnswerAfterCloseReachesNothing) {
  open("h-1", "u-owl", "Evening chat");
  auto* view = show();
  auto fault = localservice::Reply::error(500, "INTERNAL", "Something broke");
  fault.times = 1;
  service.api.script("GET", "/hangouts/h-1/peek", fault);
  wxTEST_DIALOG(view->peek(view->source().items.at(0)), WithForm([&](kit::FormDialog* form) {
                  auto* box = form->body->textboxes.at("status");
                  EXPECT_TRUE(pumpUntil([&] { return box->GetValue() == "Couldn't check who is on stage."; }));
                  EXPECT_TRUE(form->body->buttons.at("retry")->IsShown());
                  // Try again, and close before the answer is in.
                  form->body->buttons.at("retry")->SetFocus();
                  wxCommandEvent click(wxEVT_BUTTON, form->body->buttons.at("retry")->GetId());
                  // Runs the button's handler before returning; the callback then ends without
                  // pumping, which leaves the retry's answer pending as the dialog closes.
                  form->body->buttons.at("retry")->GetEventHandler()->ProcessEvent(click);
                  return wxID_OK;
                }));
  // OK joins even though no peek has succeeded.
  EXPECT_EQ(joined, (std::vector<std::pair<std::string, std::string>>{{"h-1", "Evening chat"}}));
  // Drops the failure spoken while the dialog was open, so only the late answer could be heard
  // after this.
  quiet();
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(said().empty()) << "the closed dialog's answer was spoken";
}

TEST_F(HangoutsViewTest, ANewHangoutNeedsATitleAndIsJoinedOnceCreated) {
  auto* view = show();
  wxTEST_DIALOG(view->startHangout(), WithForm([&](kit::FormDialog* form) {
                  EXPECT_NE(form->body->texts.size() + form->body->labels.size(), 0u);
                  // Blanks alone count as no title: the form refuses them before any request, and
                  // puts the focus back on the box.
                  form->body->textboxes.at("title")->ChangeValue("   ");
                  submit(form);
                  EXPECT_TRUE(saidText("A title is required."));
                  EXPECT_EQ(wxWindow::FindFocus(), form->body->textboxes.at("title"));
                  EXPECT_EQ(requestsOnPath("POST", "/hangouts"), 0u);
                  auto fault = localservice::Reply::error(500, "INTERNAL", "Something broke");
                  fault.times = 1;
                  service.api.script("POST", "/hangouts", fault);
                  form->body->textboxes.at("title")->ChangeValue(" Night owls ");
                  submit(form);
                  EXPECT_TRUE(saidText("Couldn't start the hangout: Something broke"));
                  EXPECT_TRUE(form->okButtonWindow()->IsEnabled());
                  // The same form is sent again with its title still in place; the fault is used
                  // up, so this one succeeds.
                  submit(form);
                  return wxID_OK;
                }));
  // Three submits, one join: neither the refused nor the failed one reaches the callback.
  ASSERT_EQ(joined.size(), 1u);
  EXPECT_EQ(joined[0].second, "Night owls");
  // Two creates were sent, and the loop keeps the last body, that of the one that succeeded.
  std::string body;
  for (auto const& r : service.api.requests())
    if (r.method == "POST" && r.path == "/hangouts") body = r.body;
  // Compared as parsed JSON, so key order is free but an extra field would fail; the title is sent
  // without its outer spaces.
  EXPECT_EQ(json::parse(body), (json{{"title", "Night owls"}, {"visibility", "public"}}));
}

TEST_F(HangoutsViewTest, ACreateCancelledWhilePendingJoinsNothing) {
  auto* view = show();
  wxTEST_DIALOG(view->startHangout(), WithForm([&](kit::FormDialog* form) {
                  form->body->textboxes.at("title")->ChangeValue("Night owls");
                  // The fixture's submit() would wait for the answer, and the cancel would then
                  // come too late to test.
                  form->submit();  // not waited for
                  return wxID_CANCEL;
                }));
  EXPECT_TRUE(pumpUntil([&] { return requestsOnPath("POST", "/hangouts") == 1; }));
  // The create's answer must be in before the check, or an empty list would prove nothing.
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(joined.empty());
}

TEST_F(HangoutsViewTest, StartingWhileSignedOutSaysSo) {
  auto* view = show();
  signOut();
  view->startHangout();  // no dialog: none is expected
  EXPECT_TRUE(saidText("Sign in to start a hangout"));
}

}  // namespace
}  // namespace talvoro::ui::testing
