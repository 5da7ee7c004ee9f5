// The in-hangout screen over a session joined to a loopback room at the local
// service in process, with the service's games host: the Table tab comes and
// goes with the hangout's table, with what is said and where the focus goes.
#include <wx/testing.h>
#include <wx/weakref.h>

#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "tests/support/choice_answer.h"
#include "tests/support/keyboard_focus.h"
#include "tests/support/menu_choose.h"
#include "tests/support/rooms_pump.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/hangout_demo.h"
#include "ui/games/game_table_view.h"
#include "ui/hangouts/hangout_entries.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/room_view.h"

namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using liveroom::Loopback;
using State = hangout::HangoutSession::State;
using namespace std::chrono_literals;

class HangoutViewTest : public talvoro::testing::ViewTest {
 protected:
  HangoutViewTest() {
    Loopback::reset();
    signIn();
    service.hangouts->add("h1", userId);
    service.hangouts->describe("h1", "Morning talk", "");
    service.hangouts->useLoopbackRooms(true);
    service.games->botDelay(10ms);
  }
  ~HangoutViewTest() override {
    if (session().state() != State::Idle) session().leave();
    until([] { return true; }, 20ms);
    Loopback::reset();
  }

  hangout::HangoutSession& session() { return *services.hangout; }

  bool until(std::function<bool()> const& done, std::chrono::milliseconds limit = 10s) {
    return talvoro::testing::settleRoomsUntil(services.queue, done, limit);
  }

  // The screens' timers come due only when the test moves them on.
  void pass(std::chrono::milliseconds span) {
    for (auto at = 0ms; at < span; at += 50ms) {
      services.time.advance(50ms);
      until([] { return false; }, 10ms);
    }
  }

  HangoutView* joinAndShow() {
    session().join("h1", "Morning talk");
    EXPECT_TRUE(until([&] { return session().state() == State::Connected; }));
    EXPECT_TRUE(services.realtime->state() == realtime::ConnectionState::connected || realtimeUp());
    auto* view = push(new HangoutView(stack, context, session()));
    view->activeOverride = [this] { return active; };
    return view;
  }

  std::string hostsTable(std::string const& game = "cards") {
    return service.games->open("u-host", game, {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  }

  static bool focusWithin(wxWindow* window) {
    for (wxWindow* at = wxWindow::FindFocus(); at != nullptr; at = at->GetParent())
      if (at == window) return true;
    return false;
  }

  bool active = true;
};

TEST_F(HangoutViewTest, SomeoneElsesLobbyTableAddsTheTabWithTheRoomStillSelected) {
  hostsTable();
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  auto* book = view->notebook();
  ASSERT_EQ(book->GetPageCount(), 2u);
  EXPECT_EQ(book->GetPageText(0), "Room");
  EXPECT_EQ(book->GetPageText(1), "Table");
  EXPECT_EQ(book->GetPage(0), view->roomView());
  EXPECT_EQ(book->GetPage(1), view->tableView());
  EXPECT_FALSE(view->showingTable());
  EXPECT_EQ(view->initialFocus(), view->roomView()->initialFocus());
  EXPECT_EQ(view->getTitle(), "Morning talk");
  EXPECT_TRUE(saidText("This hangout has a Queens Away table. It's on the Table tab."));

  // A status change of the same table keeps the tab as it is.
  quiet();
  view->venueTable()->refresh();
  until([] { return false; }, 200ms);
  EXPECT_EQ(view->notebook(), book);
  EXPECT_TRUE(said().empty());

  // The window tells of a turn at this table only while the Room tab is shown.
  app::ViewDirectory directory;
  addHangoutViews(directory);
  ASSERT_TRUE(directory.showsGameTable);
  std::string const id = view->tableView()->tableId();
  EXPECT_FALSE(directory.showsGameTable(view, id));

  view->showTable();
  EXPECT_TRUE(view->showingTable());
  EXPECT_TRUE(until([&] { return focusWithin(view->tableView()); }));
  EXPECT_TRUE(directory.showsGameTable(view, id));
  EXPECT_FALSE(directory.showsGameTable(view, "another"));
  view->showRoom();
  EXPECT_FALSE(view->showingTable());
  EXPECT_TRUE(focusWithin(view->roomView()));
  EXPECT_FALSE(directory.showsGameTable(view, id));
}

// Joining from the list of live hangouts, as the main window does it: the
// list goes, the hangout's screen comes while the room still connects, and
// then its table, the connection and the people arrive. A screen reader
// hears one focus, the People list's, and no other control on the way.
TEST_F(HangoutViewTest, JoiningFromTheListFocusesThePeopleListAndNothingOnTheWay) {
  hostsTable();
  Loopback::addParticipant("loopback://h1", "u-bo", "Bo");
  auto* list = push(new HangoutsView(stack, context, [](std::string const&, std::string const&) {}));
  ASSERT_TRUE(until([&] { return list->source().rowCount() == 1; }));
  // Focus changes are told to the frame only while it holds the keyboard.
  talvoro::testing::takeKeyboard(frame);
  list->list()->focus();
  ASSERT_TRUE(until([&] { return focusWithin(list->list()->window()); }));

  // Each window the focus came to, with its label then.
  std::vector<std::pair<wxWeakRef<wxWindow>, std::string>> focused;
  frame->Bind(wxEVT_CHILD_FOCUS, [&](wxChildFocusEvent& event) {
    event.Skip();
    focused.emplace_back(event.GetWindow(), event.GetWindow()->GetLabel().utf8_string());
  });
  Loopback::setPolicy("loopback://h1", Loopback::Policy::hold);
  session().join("h1", "Morning talk");
  auto* view = new HangoutView(stack, context, session());
  view->activeOverride = [this] { return active; };
  view->build();
  stack->reset(view);
  stack->focusCurrent();
  // The table is known before the room lets the user in.
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  Loopback::setPolicy("loopback://h1", Loopback::Policy::accept);
  auto* room = view->roomView();
  ASSERT_TRUE(until([&] {
    services.time.advance(HangoutRoomView::kRenderSpacing);  // renders held back come
    return session().state() == State::Connected && room->people().rows().rowCount() >= 2 &&
           focusWithin(room->people().list()->window());
  }));

  wxWindow* const people = room->people().list()->window();
  std::string passed;
  for (auto const& [window, label] : focused) {
    if (window.get() != people && !people->IsDescendant(window.get())) passed += " '" + label + "'";
  }
  EXPECT_EQ(passed, "") << "focus passed through" << passed;
  EXPECT_TRUE(focusWithin(people));
}

TEST_F(HangoutViewTest, ALaterTableNamesWhoOpenedIt) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return requestsOnPath("GET", "/games/tables") >= 1; }));
  until([] { return false; }, 200ms);
  ASSERT_EQ(view->notebook(), nullptr);
  quiet();
  view->showTable();
  EXPECT_EQ(said(), (std::vector<std::string>{
                        "This hangout has no game table. Its owner or an admin can start one: Hangout, Start a game."}));
  EXPECT_EQ(view->notebook(), nullptr);

  quiet();
  hostsTable();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  EXPECT_FALSE(view->showingTable());
  EXPECT_EQ(said(), (std::vector<std::string>{"Player opened a Queens Away table. It's on the Table tab."}));
}

TEST_F(HangoutViewTest, ATableComingAndGoingLeavesTheFocusOnTheRoomsControl) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return requestsOnPath("GET", "/games/tables") >= 1; }));
  // The user reads the room's list when the table turns up; the room moving
  // into the notebook must not send them elsewhere.
  wxWindow* reading = view->roomView()->initialFocus();
  ASSERT_NE(reading, nullptr);
  reading->SetFocus();
  ASSERT_TRUE(until([&] { return focusWithin(reading); }));
  hostsTable();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  until([] { return false; }, 200ms);
  EXPECT_FALSE(view->showingTable());
  EXPECT_TRUE(focusWithin(reading)) << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetLabel() : "no focus");

  // And when it ends while the user is still in the room.
  auto* table = view->tableView();
  ASSERT_TRUE(until([&] { return table->tableSession().snapshot().seq > 0; }));
  auto menu = table->optionsMenu();
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&End table…"))), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(until([&] { return view->notebook() == nullptr; }));
  until([] { return false; }, 200ms);
  EXPECT_TRUE(focusWithin(reading)) << (wxWindow::FindFocus() ? wxWindow::FindFocus()->GetLabel() : "no focus");
}

TEST_F(HangoutViewTest, TheQuietDemoHangoutsHostOpensATableAMinuteAfterTheUserJoins) {
  using Demo = localservice::HangoutDemo;
  auto demoNow = std::chrono::steady_clock::time_point{} + 1h;
  Demo demo(service.world(), *service.hangouts, *service.rooms, {}, [&] { return demoNow; }, service.games.get());
  demo.step();
  session().join(Demo::kGarden, "Quiet garden");
  ASSERT_TRUE(until([&] { return session().state() == State::Connected; }));
  auto* view = push(new HangoutView(stack, context, session()));
  view->activeOverride = [this] { return active; };
  ASSERT_TRUE(until([&] { return requestsOnPath("GET", "/games/tables") >= 1; }));
  demo.step();
  demoNow += 59s;
  demo.step();
  until([] { return false; }, 200ms);
  EXPECT_EQ(view->notebook(), nullptr);
  quiet();
  demoNow += 1s;
  demo.step();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  EXPECT_FALSE(view->showingTable());
  EXPECT_EQ(said(), (std::vector<std::string>{"Dee Quinn opened a Queens Away table. It's on the Table tab."}));
  session().leave();
  until([] { return true; }, 20ms);
}

TEST_F(HangoutViewTest, AnEndedTableTakesTheTabAwayAndTheFocusGoesToTheRoom) {
  hostsTable();
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return view->tableView() != nullptr; }));
  view->showTable();
  auto* table = view->tableView();
  ASSERT_TRUE(until([&] { return focusWithin(table) && table->tableSession().snapshot().seq > 0; }));

  // The hangout's owner may end someone else's table here.
  auto menu = table->optionsMenu();
  wxTEST_DIALOG(EXPECT_TRUE(choose(*menu, wxString::FromUTF8("&End table…"))), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(until([&] { return view->notebook() == nullptr; }));
  EXPECT_EQ(view->roomView()->GetParent(), view);
  EXPECT_TRUE(view->roomView()->IsShown());
  EXPECT_TRUE(focusWithin(view->roomView()));
  EXPECT_EQ(view->initialFocus(), view->roomView()->initialFocus());
}

TEST_F(HangoutViewTest, AWaitingGameRelabelsTheTabAndIsToldOnce) {
  // The user's own race here, begun with a bot: seat 1 rolls first.
  service.games->open(userId, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 1, true);
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr; }));
  auto* book = view->notebook();
  ASSERT_TRUE(until([&] { return book->GetPageText(1) == "Table, waiting for you"; }));
  EXPECT_FALSE(view->showingTable());
  auto const lines = said();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Ladder Race is waiting for you."), 1) << lines.back();
  // Not the sentence of someone else's table: the user made this one.
  for (auto const& line : lines) EXPECT_EQ(line.find("It's on the Table tab."), std::string::npos) << line;

  quiet();
  view->tableView()->reload();
  until([] { return false; }, 300ms);
  EXPECT_TRUE(said().empty()) << said().front();

  book->SetSelection(1);
  EXPECT_EQ(book->GetPageText(1), "Table");
}

TEST_F(HangoutViewTest, WhileAnotherApplicationIsActiveTheTabIsMarkedButNothingIsSaid) {
  active = false;
  service.games->open(userId, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 1, true);
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return view->notebook() != nullptr && view->notebook()->GetPageText(1) != "Table"; }));
  EXPECT_EQ(view->notebook()->GetPageText(1), "Table, waiting for you");
  EXPECT_FALSE(saidText("Ladder Race is waiting for you."));
}

TEST_F(HangoutViewTest, AGameTheOwnerStartsOpensOnItsTabWithTheFocus) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return requestsOnPath("GET", "/games/tables") >= 1; }));
  until([] { return false; }, 200ms);
  quiet();
  wxTEST_DIALOG(
      {
        view->startGame();
        until([&] { return requestsOnPath("POST", "/games/tables") >= 1; });
      },
      wxExpectModal<wxSingleChoiceDialog>(0));
  ASSERT_TRUE(until([&] { return view->tableView() != nullptr; }));
  EXPECT_TRUE(view->showingTable());
  EXPECT_TRUE(until([&] { return focusWithin(view->tableView()); }));
  json body;
  for (auto const& r : service.api.requests())
    if (r.method == "POST" && r.path == "/games/tables") body = json::parse(r.body);
  EXPECT_EQ(body["venue"], json::parse(R"({"type":"hangout","hangout_id":"h1"})"));
  EXPECT_EQ(body["pace"], "async");
  for (auto const& line : said()) EXPECT_EQ(line.find("It's on the Table tab."), std::string::npos) << line;

  // A second start finds the table open and shows it.
  quiet();
  view->showRoom();
  view->startGame();
  EXPECT_TRUE(saidText("This hangout already has a " + view->venueTable()->table->name + " table."));
  EXPECT_TRUE(view->showingTable());
}

// The service may tell of the new table (an event, then the venue's list)
// before it answers the request that made it: the table is still the
// user's own and opens with the focus once that answer names it.
TEST_F(HangoutViewTest, AGameStartedHereOpensWhenItsTableWasReportedBeforeTheAnswer) {
  auto* view = joinAndShow();
  ASSERT_TRUE(until([&] { return requestsOnPath("GET", "/games/tables") >= 1; }));
  until([] { return false; }, 200ms);
  auto made = localservice::Reply::json(200, R"({"success":true,"data":{"table":{"public_id":"tbl-1"}}})");
  made.delay = 2500ms;
  service.api.script("POST", "/games/tables", made);
  quiet();
  std::string opened;
  wxTEST_DIALOG(
      {
        view->startGame();
        until([&] { return requestsOnPath("POST", "/games/tables") >= 1; });
        opened = service.games->open(userId, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
        until([&] { return view->tableView() != nullptr; });
      },
      wxExpectModal<wxSingleChoiceDialog>(0));
  ASSERT_EQ(opened, "tbl-1");
  ASSERT_NE(view->tableView(), nullptr) << "the venue never reported the table";
  EXPECT_FALSE(view->showingTable());
  EXPECT_TRUE(until([&] { return view->showingTable(); }));
  EXPECT_TRUE(until([&] { return focusWithin(view->tableView()); }));
  for (auto const& line : said()) EXPECT_EQ(line.find("It's on the Table tab."), std::string::npos) << line;
}

}  // namespace
}  // namespace talvoro::ui::testing
