// A screen reader's view of the hangout screens: the probe finds the live
// hangouts, the peek's stage and the room's people, mixer and chat by name
// over the accessibility bus and reads each selected row as its source
// speaks it.
#include <wx/testing.h>
#include <wx/uiaction.h>

#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/form_answer.h"
#include "format/text.h"
#include "tests/support/keyboard_focus.h"
#include "tests/support/rooms_pump.h"
#include "tests/support/view_fixture.h"
#include "ui/games/game_table_view.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/room_view.h"

namespace talvoro::ui::testing {
namespace {

using liveroom::Loopback;
using State = hangout::HangoutSession::State;
using namespace std::chrono_literals;

class HangoutsAtspiTest : public talvoro::testing::ViewTest {
 protected:
  HangoutsAtspiTest() {
    Loopback::reset();
    signIn();
    service.hangouts->add("h1", userId);
    service.hangouts->describe("h1", "Morning talk", "");
    service.hangouts->useLoopbackRooms(true);
  }
  ~HangoutsAtspiTest() override {
    if (services.hangout->state() != State::Idle) services.hangout->leave();
    Loopback::drain();
    settle(20ms);
    Loopback::reset();
  }
  bool until(std::function<bool()> const& done) { return talvoro::testing::settleRoomsUntil(services.queue, done); }
  void probe(std::string const& name, std::size_t rows, std::string const& line) {
    auto const result = talvoro::testing::runProbe({name, std::to_string(rows), line}, [&] {
      Loopback::drain();
      settle(10ms);
    });
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
  }
  std::shared_ptr<hangout::StageRig> rig = std::make_shared<hangout::StageRig>();
};

TEST_F(HangoutsAtspiTest, TheListThePeekAndTheRoomReadTheirSelectedRows) {
  service.hangouts->add("h2", "u-owl");
  service.hangouts->describe("h2", "Owls", "");
  service.rooms->addTestPeer("h2", "u-owl", 0, 0);
  auto* list = push(new HangoutsView(stack, context, [](std::string const&, std::string const&) {}));
  ASSERT_TRUE(pumpUntil([&] { return list->source().rowCount() == 2; }));
  auto const row = list->list()->selectedRow();
  ASSERT_TRUE(row);
  probe("Live hangouts", 2, list->source().rowText(*row).utf8_string());

  auto const owls = list->source().items.at(list->source().items[0].id == "h2" ? 0 : 1);
  wxTEST_DIALOG(list->peek(owls), talvoro::testing::WithForm([&](kit::FormDialog* form) {
                  auto& speakers = *form->body->lists.at("speakers");
                  EXPECT_TRUE(pumpUntil([&] { return speakers.selectedRow().has_value(); }));
                  form->Show();
                  probe("On stage", 1, format::authorName(owls.owner));
                  form->Hide();
                  return wxID_CANCEL;
                }));

  services.hangout->join("h1", "Talk");
  ASSERT_TRUE(until([&] { return services.hangout->state() == State::Connected; }));
  Loopback::addParticipant("loopback://h1", "u-bo", "Bo");
  auto* room = push(new HangoutRoomView(stack, context, *services.hangout));
  ASSERT_TRUE(until([&] {
    services.time.advance(HangoutRoomView::kRenderSpacing);  // renders held back come
    return room->people().rows().rowCount() == 2;
  }));
  room->mixer().setShown(true, false);
  services.hangout->chat().added.emit({"m1", "u-bo", "Bo", "hello all", false});
  settle(50ms);
  probe("People", 2, room->people().rows().rowText(*room->people().list()->selectedRow()).utf8_string());
  probe("Mixer", 1, room->mixer().rows().rowText(0).utf8_string());
  probe("Chat", 1, "Bo, hello all");
}

// The room renders on every change of the session, several times a second.
// A screen reader on a person in the People list keeps that row: a render
// that changes nothing is not heard, a newcomer is a row inserted, and Tab
// into the list is heard as the list's focus alone, never a second move to
// the same person.
TEST_F(HangoutsAtspiTest, RendersKeepTheFocusedPersonWhereAScreenReaderIs) {
  services.hangout->join("h1", "Talk");
  ASSERT_TRUE(until([&] { return services.hangout->state() == State::Connected; }));
  Loopback::addParticipant("loopback://h1", "u-bo", "Bo");
  auto* room = push(new HangoutRoomView(stack, context, *services.hangout));
  auto const settled = [&] {
    Loopback::drain();
    services.time.advance(HangoutRoomView::kRenderSpacing);  // renders held back come
    settle(10ms);
  };
  ASSERT_TRUE(until([&] {
    services.time.advance(HangoutRoomView::kRenderSpacing);
    return room->people().rows().rowCount() == 2;
  }));
  kit::VirtualList* people = room->people().list();
  ASSERT_TRUE(people->selectById("u-bo"));
  wxUIActionSimulator keys;
  talvoro::testing::takeKeyboard(frame);
  people->focus();
  settle(200ms);

  auto const unchanged = talvoro::testing::hearEvents([&] { room->render(); }, settled);
  ASSERT_EQ(unchanged.status, 0) << unchanged.output;
  for (std::string kind : {"model-changed", "row-deleted", "row-inserted", "children-changed", "selection-changed",
                           "active-descendant-changed", "state-changed:focused"}) {
    EXPECT_EQ(unchanged.count({kind, "People"}), 0u) << kind << "\n" << unchanged.output;
  }

  auto const joined = talvoro::testing::hearEvents(
      [&] { Loopback::addParticipant("loopback://h1", "u-cy", "Cy"); }, settled, 800ms);
  ASSERT_EQ(joined.status, 0) << joined.output;
  ASSERT_EQ(room->people().rows().rowCount(), 3u);
  EXPECT_EQ(people->selectedId(), "u-bo");
  EXPECT_EQ(joined.count({"row-inserted", "People"}), 1u) << joined.output;
  for (std::string kind : {"model-changed", "row-deleted", "active-descendant-changed", "state-changed:focused"}) {
    EXPECT_EQ(joined.count({kind, "People"}), 0u) << kind << "\n" << joined.output;
  }

  // Back out of the list, then Tab in while the room renders again.
  keys.Char(WXK_TAB, wxMOD_SHIFT);
  ASSERT_TRUE(until([&] { return wxWindow::FindFocus() != people->window(); }));
  auto const entered = talvoro::testing::hearEvents(
      [&] {
        keys.Char(WXK_TAB);
        room->render();
      },
      settled);
  ASSERT_EQ(entered.status, 0) << entered.output;
  EXPECT_EQ(wxWindow::FindFocus(), people->window());
  EXPECT_EQ(entered.count({"state-changed:focused", "People"}), 1u) << entered.output;
  EXPECT_EQ(entered.count({"active-descendant-changed", "People"}), 0u) << entered.output;
  probe("People", 3, room->people().rows().rowText(*people->selectedRow()).utf8_string());
}

// With the focus on the Chat list's last row, another person's line is
// spoken by the program: the list adds its row and leaves the selection, so
// a screen reader does not read the line again as the new selected row. The
// user's own line is not spoken: the selection follows it.
TEST_F(HangoutsAtspiTest, AChatLineSpokenIsNotReadAgainAsTheSelectedRow) {
  services.hangout->join("h1", "Talk");
  ASSERT_TRUE(until([&] { return services.hangout->state() == State::Connected; }));
  auto* room = push(new HangoutRoomView(stack, context, *services.hangout));
  services.hangout->chat().added.emit({"m1", "u-bo", "Bo", "hello all", false});
  settle(50ms);
  kit::VirtualList* chat = room->chat().list();
  ASSERT_EQ(chat->selectedRow(), std::optional<std::size_t>(0));
  talvoro::testing::takeKeyboard(frame);
  chat->focus();
  settle(200ms);
  ASSERT_EQ(wxWindow::FindFocus(), chat->window());
  auto const settled = [&] {
    Loopback::drain();
    settle(10ms);
  };

  auto const other = talvoro::testing::hearEvents(
      [&] { services.hangout->chat().added.emit({"m2", "u-bo", "Bo", "anyone here?", false}); }, settled);
  ASSERT_EQ(other.status, 0) << other.output;
  EXPECT_EQ(other.count({"row-inserted", "Chat"}), 1u) << other.output;
  for (std::string kind : {"model-changed", "row-deleted", "selection-changed", "active-descendant-changed"}) {
    EXPECT_EQ(other.count({kind, "Chat"}), 0u) << kind << "\n" << other.output;
  }
  EXPECT_EQ(chat->selectedRow(), std::optional<std::size_t>(0));

  chat->selectRow(1);
  settle(100ms);
  auto const mine = talvoro::testing::hearEvents(
      [&] { services.hangout->chat().added.emit({"m3", userId, "You", "I am", true}); }, settled);
  ASSERT_EQ(mine.status, 0) << mine.output;
  EXPECT_EQ(mine.count({"active-descendant-changed", "Chat", "You, I am"}), 1u) << mine.output;
  EXPECT_EQ(chat->selectedRow(), std::optional<std::size_t>(2));
}

// The room comes on screen while the user is still connecting: the People
// list gets the focus once it lists someone, never as a table of no rows.
TEST_F(HangoutsAtspiTest, ThePeopleListTakesTheFocusOnceItHasRows) {
  Loopback::setPolicy("loopback://h1", Loopback::Policy::hold);
  Loopback::addParticipant("loopback://h1", "u-bo", "Bo");
  services.hangout->join("h1", "Talk");
  ASSERT_TRUE(until([&] { return requestsOnPath("POST", "/hangouts/h1/token") == 1; }));
  talvoro::testing::takeKeyboard(frame);
  HangoutRoomView* room = nullptr;
  auto const settled = [&] {
    Loopback::drain();
    services.time.advance(HangoutRoomView::kRenderSpacing);  // renders held back come
    settle(10ms);
  };
  auto const joined = talvoro::testing::hearEvents(
      [&] {
        room = push(new HangoutRoomView(stack, context, *services.hangout));
        settle(100ms);
        Loopback::setPolicy("loopback://h1", Loopback::Policy::accept);
      },
      settled, 3000ms);
  ASSERT_EQ(joined.status, 0) << joined.output;
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(services.hangout->state(), State::Connected);
  ASSERT_GE(room->people().rows().rowCount(), 1u);
  EXPECT_EQ(wxWindow::FindFocus(), room->people().list()->window());
  // The first focus on the list comes after its first row.
  std::optional<std::size_t> firstRow, firstFocus;
  for (std::size_t i = 0; i < joined.lines.size(); ++i) {
    auto const& line = joined.lines[i];
    if (line.find("People") == std::string::npos) continue;
    if (!firstRow && (line.find("row-inserted") != std::string::npos || line.find("children-changed:add") != std::string::npos))
      firstRow = i;
    if (!firstFocus && line.find("state-changed:focused") != std::string::npos) firstFocus = i;
  }
  ASSERT_TRUE(firstFocus.has_value()) << joined.output;
  ASSERT_TRUE(firstRow.has_value()) << joined.output;
  EXPECT_LT(*firstRow, *firstFocus) << joined.output;
}

TEST_F(HangoutsAtspiTest, TheHangoutsTabsAreNamedAndTheTableReadsItsPlayers) {
  service.games->open("u-host", "cards", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  services.hangout->join("h1", "Talk");
  ASSERT_TRUE(until([&] { return services.hangout->state() == State::Connected; }));
  auto* view = push(new HangoutView(stack, context, *services.hangout));
  ASSERT_TRUE(until([&] { return view->tableView() != nullptr; }));
  auto const found = talvoro::testing::runWindowProbe({"tab: Room", "tab: Table"}, [&] {
    Loopback::drain();
    settle(10ms);
  });
  EXPECT_EQ(found.status, 0) << found.output;

  view->showTable();
  auto* table = view->tableView();
  ASSERT_TRUE(until([&] { return table->tableSession().snapshot().view.seats.size() == 1; }));
  settle(100ms);
  probe("Players", 1, table->tableSession().snapshot().view.seats[0].label);
}

}  // namespace
}  // namespace talvoro::ui::testing
