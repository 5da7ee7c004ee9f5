// A screen reader's view of the hangout screens: the probe finds the live
// hangouts, the peek's stage and the room's people, mixer and chat by name
// over the accessibility bus and reads each selected row as its source
// speaks it.
#include <wx/testing.h>

#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/atspi_probe.h"
#include "tests/support/form_answer.h"
#include "format/text.h"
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

  auto const owls = list->source().hangouts.at(list->source().hangouts[0].id == "h2" ? 0 : 1);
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
    return room->roster().rowCount() == 2;
  }));
  room->setMixerShown(true, false);
  services.hangout->chatAdded.emit({"m1", "u-bo", "Bo", "hello all", false});
  settle(50ms);
  probe("People", 2, room->roster().rowText(*room->people()->selectedRow()).utf8_string());
  probe("Mixer", 1, room->mixerRows().rowText(0).utf8_string());
  probe("Chat", 1, "Bo, hello all");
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
