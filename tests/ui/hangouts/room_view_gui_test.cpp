// The room view over a session joined to a loopback room at the local
// service in process: rows, status, chat, the person menu's requests, the
// ban dialog and the mixer's visibility; dialogs through wxTEST_DIALOG.
#include <wx/testing.h>

#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/form_answer.h"
#include "tests/support/steady_microphone.h"
#include "tests/support/choice_answer.h"
#include "tests/support/rooms_pump.h"
#include "tests/support/view_fixture.h"
#include "ui/hangouts/hangout_form.h"
#include "ui/hangouts/room_view.h"


namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using liveroom::Loopback;
using State = hangout::HangoutSession::State;
using namespace std::chrono_literals;

// The loopback room of hangout "h1". The id must match the one the fixture adds to the service, or
// people added here would land in a room the session never joined.
std::string const kRoom = "loopback://h1";

// Signs in and sets up hangout "h1", owned by the signed-in user, with its room in process. A test
// joins through joinAndShow(), changes the room, the service or a control, then waits with until()
// for the view to catch up. Time is a test clock that moves only when advanced.
class RoomViewTest : public talvoro::testing::ViewTest {
 protected:
  RoomViewTest() {
    // The loopback rooms are shared by the whole process, so they are cleared before and after
    // each test; otherwise people left by one test would be counted in the next.
    Loopback::reset();
    signIn();
    service.hangouts->add("h1", userId);
    service.hangouts->describe("h1", "Morning talk", "About mornings");
    service.hangouts->useLoopbackRooms(true);
  }
  ~RoomViewTest() override {
    // A test may end while still connected. The session leaves before the rooms are cleared, so it
    // isn't left in a room that has been wiped.
    if (session().state() != State::Idle) session().leave();
    until([] { return true; });
    Loopback::reset();
  }

  hangout::HangoutSession& session() { return *services.hangout; }

  // Moves time on while it waits, so renders held back come.
  bool until(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s) {
    return talvoro::testing::settleRoomsUntil(
        services.queue,
        [&] {
          // The condition is tried before time moves, so something already true costs no time. A
          // test that needs the clock to stand still must call settleRoomsUntil() itself.
          if (done()) return true;
          services.time.advance(HangoutRoomView::kRenderSpacing);
          return done();
        },
        limit);
  }

  HangoutRoomView* joinAndShow() {
    session().join("h1", "Talk");
    // EXPECT and not ASSERT, because gtest's ASSERT returns without a value and this function has
    // to return the view. After a failed join the test therefore runs on.
    EXPECT_TRUE(until([&] { return session().state() == State::Connected; }));
    auto* view = push(new HangoutRoomView(stack, context, session()));
    until([&] { return view->people().rows().rowCount() >= 1; });
    return view;
  }

  std::string statusLine(HangoutRoomView* view) { return view->texts.at("status")->GetLabel().utf8_string(); }

  json lastBody(std::string const& method, std::string const& path) const {
    json body;
    // Each match overwrites the one before, so the latest request wins. With no match the result
    // is a null value, on which value() would throw, so callers first wait for the request to
    // arrive.
    for (auto const& r : service.api.requests())
      if (r.method == method && r.path == path) body = json::parse(r.body, nullptr, false);
    return body;
  }

  // Fires the item with this label (or the first starting with it) as the
  // pop-up menu would: submenu items are bound on the pop-up menu itself.
  static bool fire(wxMenu& menu, std::string const& label, wxMenu* top = nullptr) {
    // The outermost menu is carried down through the recursion, so that an item found in a submenu
    // still sends its event to the pop-up menu, where the handler is bound.
    if (top == nullptr) top = &menu;
    for (auto* item : menu.GetMenuItems()) {
      if (item->IsSubMenu()) {
        if (fire(*item->GetSubMenu(), label, top)) return true;
        continue;
      }
      // A match must start at the first character, so "50%" finds the 50% preset but not 150%. The
      // label includes its mnemonic mark, so callers write the ampersand as well, but may leave
      // off a shortcut or a ", current" at the end.
      if (item->GetItemLabel().utf8_string().rfind(label, 0) != 0) continue;
      wxCommandEvent event(wxEVT_MENU, item->GetId());
      event.SetEventObject(top);
      top->ProcessEvent(event);
      return true;
    }
    return false;
  }

  // Calls the list's key handler directly, so the list needs no focus. Only the Control modifier
  // is passed on. False means that no handler is set or that it didn't take the key.
  static bool key(kit::VirtualList* list, int code, int modifiers) {
    wxKeyEvent event(wxEVT_KEY_DOWN);
    event.m_keyCode = code;
    event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
    return list->onKey && list->onKey(event);
  }

  std::shared_ptr<hangout::StageRig> rig = std::make_shared<hangout::StageRig>();
};

TEST_F(RoomViewTest, RowsAndStatusFollowArrivalsAndDepartures) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return statusLine(view) == "Connected, 1 here"; })) << statusLine(view);
  EXPECT_EQ(view->buttons.at("primary")->GetLabel(), "Mute microphone") << "the owner starts on the stage, heard";
  Loopback::addParticipant(kRoom, "u-bo", "Bo");
  ASSERT_TRUE(until([&] { return statusLine(view) == "Connected, 2 here"; }));
  EXPECT_EQ(view->people().rows().rowCount(), 2u);
  EXPECT_EQ(view->people().list()->selectedRow(), 0u);
  // The strip names you, which shows that the selection stayed on your own row when Bo arrived.
  EXPECT_EQ(view->people().strip()->nameText()->GetLabel().utf8_string().find(" (you)") != std::string::npos, true);
  Loopback::remove(kRoom, "u-bo");
  session().tick();
  EXPECT_TRUE(until([&] {
    // The session is ticked on every round of the wait, as the departure, unlike the arrival
    // above, is not left to the queue alone.
    session().tick();
    return view->people().rows().rowCount() == 1;
  }, 15s));
}

TEST_F(RoomViewTest, ABurstOfRoomChangesRendersOnceUntilTimeMoves) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return statusLine(view) == "Connected, 1 here"; }));
  services.time.advance(HangoutRoomView::kRenderSpacing);  // a render owed from the join comes
  services.time.advance(HangoutRoomView::kRenderSpacing);  // and nothing is held back any more
  // Counted only after the two advances, so that a render left over from the join isn't taken for
  // part of the burst.
  auto const before = view->renders();
  for (int i = 0; i < 300; ++i) Loopback::addParticipant(kRoom, "u-" + std::to_string(i), "P" + std::to_string(i));
  // Time stands still while the session takes every arrival.
  ASSERT_TRUE(talvoro::testing::settleRoomsUntil(services.queue, [&] { return session().people().size() == 301; }));
  EXPECT_EQ(view->renders() - before, 1u) << "the first change renders at once, the rest wait";
  // The one render so far came with the first change, so the rows lag behind the session, which
  // already has 301 people: the 300 added and you.
  EXPECT_LT(view->people().rows().rowCount(), 301u);
  services.time.advance(HangoutRoomView::kRenderSpacing);
  // One spacing later a single render takes in everything that was held back, not one render for
  // each arrival.
  EXPECT_EQ(view->renders() - before, 2u);
  EXPECT_EQ(view->people().rows().rowCount(), 301u);
  EXPECT_EQ(statusLine(view), "Connected, 301 here");
}

TEST_F(RoomViewTest, ChatFollowsTheEndOnlyWhileTheLastLineIsSelected) {
  auto* view = joinAndShow();
  // Messages are emitted straight from the chat's signal, so neither the service nor a wait is
  // involved and the rows are there on the next line.
  for (int i = 0; i < 10; ++i) session().chat().added.emit({"m" + std::to_string(i), "u-bo", "Bo", "line", false});
  ASSERT_EQ(view->chat().rows().rowCount(), 10u);
  view->chat().list()->selectRow(4);
  session().chat().added.emit({"m10", "u-bo", "Bo", "new", false});
  EXPECT_EQ(view->chat().list()->selectedRow(), 4u);
  // Eleven lines are listed by now, so row 10 is the last one. Selecting it makes the list follow
  // again, and the next message moves the selection to 11.
  view->chat().list()->selectRow(10);
  session().chat().added.emit({"m11", "u-bo", "Bo", "newer", false});
  EXPECT_EQ(view->chat().list()->selectedRow(), 11u);
}

TEST_F(RoomViewTest, AFailedSendPutsTheTextBackAndSpacesAloneAreRefused) {
  auto* view = joinAndShow();
  auto* box = view->textboxes.at("composer");
  box->ChangeValue("   ");
  view->chat().send();
  EXPECT_TRUE(saidText("Write something first"));
  // A refused text stays in the box as it was typed; only a message that is really sent clears it.
  EXPECT_EQ(box->GetValue(), "   ");
  auto fault = localservice::Reply::error(500, "INTERNAL", "Something broke");
  // The fault answers one request only, so any later message would get the service's normal reply.
  fault.times = 1;
  service.api.script("POST", "/hangouts/h1/chat", fault);
  box->ChangeValue("hello all");
  view->chat().send();
  EXPECT_EQ(box->GetValue(), "");
  // The box is empty by now, yet the answer is to wait: a message on its way is checked for before
  // empty text. No time was given to the queue in between, so the first one is still unanswered.
  view->chat().send();
  EXPECT_TRUE(saidText("Wait for the last message to send"));
  ASSERT_TRUE(until([&] { return box->GetValue() == "hello all"; }));
}

// The view goes while its message is on the way: the answer reaches nothing.
TEST_F(RoomViewTest, AChatAnswerAfterTheViewWentReachesNothing) {
  auto* view = joinAndShow();
  auto fault = localservice::Reply::error(500, "INTERNAL", "Something broke");
  fault.times = 1;
  service.api.script("POST", "/hangouts/h1/chat", fault);
  view->textboxes.at("composer")->ChangeValue("hello all");
  view->chat().send();
  auto* fresh = new HangoutRoomView(stack, context, session());
  fresh->build();
  // The view that sent the message is replaced while its request is still out, so the failure
  // comes back with no old text box to fill.
  stack->reset(fresh);
  ASSERT_TRUE(until([&] { return requestsOnPath("POST", "/hangouts/h1/chat") == 1; }));
  // The request has been counted, but its answer may still be on the way back. Without this wait
  // the empty box below could just mean that the check came too early.
  settle(300ms);
  auto* now = dynamic_cast<HangoutRoomView*>(stack->current());
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->textboxes.at("composer")->GetValue(), "") << "the old view's text reached the new one";
}

TEST_F(RoomViewTest, OnYourselfOnlyTheProfileAndCtrlRightSaysThatsYou) {
  auto* view = joinAndShow();
  view->people().list()->selectRow(0);
  ASSERT_TRUE(view->people().rows().items.at(0).you);
  // The key counts as handled although there is no volume to change, and the user hears why
  // instead of nothing.
  EXPECT_TRUE(key(view->people().list(), WXK_RIGHT, wxMOD_CONTROL));
  EXPECT_TRUE(saidText("That's you"));
  auto menu = view->people().menu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->GetMenuItemCount(), 1u);
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "Open &profile");
}

TEST_F(RoomViewTest, PersonMenuItemsSendTheirRequestsAndForeverBansWithoutMinutes) {
  auto* view = joinAndShow();
  Loopback::addParticipant(kRoom, "u-bo", "Bo");
  ASSERT_TRUE(until([&] { return view->people().rows().rowCount() == 2; }));
  ASSERT_TRUE(view->people().list()->selectById("u-bo"));
  auto menu = view->people().menu();
  ASSERT_TRUE(menu);
  EXPECT_TRUE(fire(*menu, "&Bring to stage"));
  EXPECT_TRUE(until([&] { return requestsOnPath("POST", "/hangouts/h1/approve") == 1; }));
  // The right person has to be in the body, not just the right path: the path names only the
  // hangout.
  EXPECT_EQ(lastBody("POST", "/hangouts/h1/approve").value("target_profile_id", ""), "u-bo");
  EXPECT_TRUE(fire(*menu, "Promote to &moderator"));
  EXPECT_TRUE(until([&] { return requestsOnPath("PUT", "/hangouts/h1/role") == 1; }));
  // Volume presets set the person's volume at once.
  EXPECT_TRUE(fire(*menu, "50%"));
  // There is no wait before this line because the volume is kept in the session's own roster and
  // needs no answer from the service.
  EXPECT_FLOAT_EQ(session().roster().volume("u-bo"), 0.5f);

  // A copy of the row, as the list may be rebuilt while the dialogs run and the queue is worked
  // through.
  auto const bo = view->people().rows().items.at(*view->people().list()->selectedRow());
  wxTEST_DIALOG(view->people().confirmBan(bo), wxExpectModal<wxSingleChoiceDialog>(-1));
  ASSERT_TRUE(settleIdle());
  // Counting none means something only after everything pending has run, hence the settleIdle()
  // before it. The answer -1 dismisses the dialog without a choice.
  EXPECT_EQ(requestsOnPath("POST", "/hangouts/h1/ban"), 0u);
  // 3 is the index of Forever among the ban lengths, the one entry without minutes.
  wxTEST_DIALOG(view->people().confirmBan(bo), wxExpectModal<wxSingleChoiceDialog>(3));
  ASSERT_TRUE(until([&] { return requestsOnPath("POST", "/hangouts/h1/ban") == 1; }));
  auto const body = lastBody("POST", "/hangouts/h1/ban");
  // A ban without an end is told by the missing field, so not even a null or a zero may be sent
  // under either name.
  EXPECT_FALSE(body.contains("minutes")) << body.dump();
  EXPECT_FALSE(body.contains("duration_minutes")) << body.dump();
}

TEST_F(RoomViewTest, HidingTheMixerFromItsSliderMovesTheFocusToPeopleAndIsSaved) {
  auto* view = joinAndShow();
  view->mixer().setShown(true, true);
  EXPECT_TRUE(view->mixer().levelTimerRunning());
  // The fallback is the opposite of the expected value, here and after hiding, so the check passes
  // only if the setting was really written.
  EXPECT_TRUE(config->ReadBool("/Hangouts/MixerShown", false));
  EXPECT_EQ(view->mixer().rows().rowCount(), 1u);
  EXPECT_EQ(view->mixer().rows().rowText(0), "Microphone, 100%, on");
  view->mixer().strip()->slider()->SetFocus();
  settle(20ms);
  ASSERT_EQ(wxWindow::FindFocus(), view->mixer().strip()->slider());
  // Drops what was spoken so far, so that the comparison below sees only the speech that comes
  // from hiding.
  quiet();
  view->mixer().setShown(false, true);
  // The focus may be on the list's window or on a child inside it, and either one counts as being
  // in the people list.
  EXPECT_TRUE(view->people().list()->window()->IsDescendant(wxWindow::FindFocus()) ||
              wxWindow::FindFocus() == view->people().list()->window());
  EXPECT_EQ(said(), (std::vector<std::string>{"Mixer hidden"}));
  EXPECT_FALSE(config->ReadBool("/Hangouts/MixerShown", true));
  EXPECT_EQ(view->buttons.at("mixer_toggle")->GetLabel(), "Show mixer");
}

// The microphone row's check listens to the microphone the hangout already
// has open, here delivering a steady half-scale signal.
TEST_F(RoomViewTest, CheckingTheLiveMicrophoneSaysItsLevel) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return session().audio().microphoneLive(); }));
  talvoro::testing::SteadyMicrophone voice(*services.backend, 0.5f);
  // The tone has to reach the session before the check starts, or the first ticks would measure
  // the silence before it.
  ASSERT_TRUE(until([&] { return session().audio().microphoneLevel() > 0.4f; }));
  view->mixer().setShown(true, false);
  auto const openings = services.backend->openings();
  quiet();
  view->mixer().checkLevel(view->mixer().rows().items.at(0));
  // Fifteen steps of 100 ms, one for each tick a level check takes. The short settle before each
  // step lets the sound and pending events through, as the test clock alone moves neither.
  for (int tick = 0; tick < 15; ++tick) {
    settle(5ms);
    services.time.advance(100ms);
  }
  // The steady peak of 0.5 at 100% is what comes out as -6 decibels.
  EXPECT_EQ(said(), (std::vector<std::string>{"Listening. Say something.", "Level -6 decibels"}));
  EXPECT_EQ(services.backend->openings(), openings) << "the check opened a device of its own";
  // Ending the check must not stop the microphone, since the hangout is still sending from it.
  EXPECT_TRUE(hangout::HangoutSessionTestPeer(session()).microphone().running.load());
}

TEST_F(RoomViewTest, AnAppsSoundIsNotOnLinuxAndTheMicrophoneStays) {
  auto* view = joinAndShow();
  view->mixer().setShown(true, false);
  quiet();
  view->mixer().addApp();
  // Row 0 is the microphone, the only row here, so it stands in for a source that the user tries
  // to remove.
  view->mixer().removeSource(view->mixer().rows().items.at(0));
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "Sending one app's sound isn't on Linux yet. Add the monitor of an output as an input device instead.",
                        "The microphone stays in the mixer"}));
  EXPECT_EQ(view->mixer().rows().rowCount(), 1u);
}

TEST_F(RoomViewTest, SendExtraSourcesWithNoSourcesUnticksAgain) {
  auto* view = joinAndShow();
  view->mixer().setShown(true, false);
  auto* box = view->checkboxes.at("send_extras");
  box->SetValue(true);
  wxCommandEvent tick(wxEVT_CHECKBOX, box->GetId());
  tick.SetEventObject(box);
  tick.SetInt(1);
  box->GetEventHandler()->ProcessEvent(tick);
  // With no sources there is nothing to send, so the handler takes the tick back, and the line
  // after it makes sure that the user also hears something.
  EXPECT_FALSE(box->GetValue());
  EXPECT_FALSE(said().empty());
}

TEST_F(RoomViewTest, AnUnchangedEditClosesWithHangoutUpdatedAndSendsNothing) {
  joinAndShow();
  // The session joined under the title "Talk". Waiting for "Morning talk" makes sure that the
  // service's details have arrived before the form opens on them.
  ASSERT_TRUE(until([&] { return session().hangoutTitle() == "Morning talk"; }));
  wxTEST_DIALOG(editHangout(frame, context), talvoro::testing::WithForm([&](kit::FormDialog* form) {
                  form->submit();
                  // The dialog must not be closed while the form is still busy, so the answer
                  // waits for the submit to finish before it returns.
                  until([&] { return !form->isBusy(); });
                  return wxID_OK;
                }));
  EXPECT_TRUE(saidText("Hangout updated"));
  // The user is told that the hangout is updated although nothing was sent: with no field changed
  // there is nothing to ask of the service.
  EXPECT_EQ(requestsOnPath("PATCH", "/hangouts/h1"), 0u);
}

}  // namespace
}  // namespace talvoro::ui::testing
