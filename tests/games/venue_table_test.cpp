/*
 * Checks how VenueTable keeps track of the table at one place, a hangout or a conversation, by
 * listing tables from a local games host. Lists are started by start(), refresh(), a realtime
 * event, the connection coming up or a tick while realtime is down. The tests compare the number
 * of list requests with the number of changed signals, because an answer that brings nothing new
 * must stay quiet. Both counts run on through a test, so the expected numbers are totals.
 */
#include "games/venue_table.h"

#include <gtest/gtest.h>

#include "tests/games/game_host.h"
#include "tests/support/captured_log.h"

namespace talvoro::games {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// changes is shared by every venue a test makes. The handler only counts; what the venue holds is
// read from its public fields afterwards.
class VenueTableTest : public testing::GameHostTest {
 protected:
  std::unique_ptr<VenueTable> venueFor(testing::Player& who, VenueTable::Place place) {
    auto venue = std::make_unique<VenueTable>(who.api, who.realtime, std::move(place), clock());
    connections.push_back(venue->changed.connect([this] { ++changes; }));
    return venue;
  }
  std::size_t lists() const { return requestsTo("GET", "/games/tables").size(); }
  // A status of 0 marks a request that has no answer yet. With no requests at all this is true, so
  // it is used together with an expected lists().
  bool listsAnswered() const {
    for (auto const& request : requestsTo("GET", "/games/tables"))
      if (request.status == 0) return false;
    return true;
  }
  void event(testing::Player& who, std::string type, json data) {
    // The type is copied into the data before the next line moves it away; in the other order the
    // data would get a moved-from string.
    data["type"] = type;
    who.realtime.events.emit(realtime::Event{std::move(type), std::move(data)});
  }

  int changes = 0;
  std::vector<Connection> connections;
};

TEST_F(VenueTableTest, AnEmptyVenueReportsOnceAndLogsNone) {
  auto& ana = player("ana@example.com", false);
  testing::CapturedLog log;
  auto venue = venueFor(ana, {"", 41});
  // The first answer is reported even though it holds no table, so a caller learns that the venue
  // is known to be empty. The second empty answer changes nothing and stays quiet.
  venue->start();
  ASSERT_TRUE(until([&] { return changes == 1; }));
  EXPECT_FALSE(venue->table);
  EXPECT_TRUE(log.contains("game: table here is none ()"));
  venue->refresh();
  ASSERT_TRUE(until([&] { return lists() == 2 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 2u);
  EXPECT_EQ(changes, 1);
  // The place has no hangout id, so the list is asked for by conversation.
  EXPECT_EQ(requestsTo("GET", "/games/tables")[0].param("conversation_id"), "41");
}

TEST_F(VenueTableTest, ArrivalStatusChangeTurnAndEnd) {
  auto& ana = player("ana@example.com", false);
  auto venue = venueFor(ana, {"h1", 0});
  venue->start();
  ASSERT_TRUE(until([&] { return changes == 1; }));
  EXPECT_EQ(requestsTo("GET", "/games/tables")[0].param("hangout_id"), "h1");

  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 1, false);
  // The event only says that something changed here; the table itself comes from the list it
  // starts. That is the second list, and the second change.
  event(ana, "game.table", {{"table_id", id}, {"venue", {{"type", "hangout"}, {"hangout_id", "h1"}}}});
  ASSERT_TRUE(until([&] { return changes == 2; }));
  ASSERT_TRUE(venue->table);
  EXPECT_EQ(venue->table->publicId, id);
  EXPECT_EQ(venue->table->status, "lobby");

  // The first answer was reported already: an unchanged one is quiet.
  venue->refresh();
  ASSERT_TRUE(until([&] { return lists() == 3 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 3u);
  EXPECT_EQ(changes, 2);

  // Turn events act at once, without a list: another table's turn is ignored and this one's sets
  // yourTurn before event() returns.
  event(ana, "game.turn", {{"table_id", "tbl-other"}});
  EXPECT_EQ(changes, 2);
  event(ana, "game.turn", {{"table_id", id}});
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(venue->yourTurn);
  // The fourth list shows a table still in its lobby, where it is nobody's turn, so the flag is
  // cleared and that counts as a change.
  venue->refresh();
  ASSERT_TRUE(until([&] { return changes == 4; }));
  EXPECT_FALSE(venue->yourTurn);

  // Marks the table finished locally, without asking the host. The mark has to outlive a list that
  // still shows the table open, or an ended table would come back.
  venue->ended(id);
  EXPECT_EQ(changes, 5);
  EXPECT_EQ(venue->table->status, "finished");
  venue->refresh();  // the list still shows it open
  ASSERT_TRUE(until([&] { return lists() == 5 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 5u);
  EXPECT_EQ(venue->table->status, "finished");
  EXPECT_EQ(changes, 5);
}

// The second answer is reported although the table is the same; from the third on, an unchanged
// answer is quiet. When the first answer is empty, as in the test above, the table is reported
// once, on its arrival.
TEST_F(VenueTableTest, AFirstAnswerWithATableIsReportedTwice) {
  auto& ana = player("ana@example.com", false);
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h9"}}, 1, false);
  auto venue = venueFor(ana, {"h9", 0});
  venue->start();
  ASSERT_TRUE(until([&] { return changes == 1; }));
  EXPECT_EQ(venue->table->publicId, id);
  venue->refresh();
  ASSERT_TRUE(until([&] { return changes == 2; }));
  venue->refresh();
  ASSERT_TRUE(until([&] { return lists() == 3 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 3u);
  EXPECT_EQ(changes, 2);
}

TEST_F(VenueTableTest, AnEventDuringARequestGivesExactlyOneMore) {
  auto& ana = player("ana@example.com", false);
  auto venue = venueFor(ana, {"", 7});
  venue->start();
  json const here = {{"table_id", "x"}, {"venue", {{"type", "conversation"}, {"conversation_id", 7}}}};
  // The list from start() is still unanswered, so both events fall into it. They are remembered as
  // one further list, which makes two in all and not three.
  event(ana, "game.table", here);
  event(ana, "game.table", here);
  ASSERT_TRUE(until([&] { return lists() == 2 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 2u);

  // Another venue, and this one named by a floating-point id, are not here.
  event(ana, "game.table", {{"table_id", "x"}, {"venue", {{"type", "conversation"}, {"conversation_id", 8}}}});
  event(ana, "game.table", {{"table_id", "x"}, {"venue", {{"type", "conversation"}, {"conversation_id", 7.0}}}});
  // The id has the right digits but names a hangout, so the kind of venue must match as well.
  event(ana, "game.table", {{"table_id", "x"}, {"venue", {{"type", "hangout"}, {"hangout_id", "7"}}}});
  ASSERT_TRUE(until([&] { return lists() == 2 && listsAnswered(); }));
  answered(ana);
  EXPECT_EQ(lists(), 2u);
}

TEST_F(VenueTableTest, TicksPollEveryFiveSecondsOnlyWhileRealtimeIsDown) {
  auto& down = player("ana@example.com", false);
  auto venue = venueFor(down, {"h1", 0});
  venue->start();
  ASSERT_TRUE(until([&] { return changes == 1; }));
  time.advance(4s);
  venue->tick();
  answered(down);
  EXPECT_EQ(lists(), 1u);
  // 4 s and 1 s reach the five seconds exactly, and the tick at that point must list.
  time.advance(1s);
  venue->tick();
  ASSERT_TRUE(until([&] { return lists() == 2; }));

  auto& up = player("ben@example.com", true);
  // Waits for the connection before making the venue, because a connection that comes up later
  // starts a list of its own and would spoil the count.
  ASSERT_TRUE(until([&] { return up.realtime.state() == realtime::ConnectionState::connected; }));
  auto live = venueFor(up, {"h2", 0});
  live->start();
  // lists() counts both players' requests: two from the first venue and one from this start. Three
  // ticks 6 s apart must leave it at 3.
  ASSERT_TRUE(until([&] { return listsAnswered() && lists() == 3; }));
  for (int i = 0; i < 3; ++i) {
    time.advance(6s);
    live->tick();
  }
  answered(up);
  EXPECT_EQ(lists(), 3u);
}

TEST_F(VenueTableTest, TheConnectionComingUpListsAgain) {
  auto& ana = player("ana@example.com", true);
  auto venue = venueFor(ana, {"h1", 0});
  // Read before until() runs, as the connection may come up during any wait. If it is up already,
  // start() makes the only list; otherwise a second follows when it comes up.
  bool const upAlready = ana.realtime.state() == realtime::ConnectionState::connected;
  venue->start();
  ASSERT_TRUE(until([&] { return ana.realtime.state() == realtime::ConnectionState::connected; }));
  ASSERT_TRUE(until([&] { return lists() == (upAlready ? 1u : 2u) && listsAnswered(); }));
}

TEST_F(VenueTableTest, NoAnswerReachesADestroyedVenue) {
  auto& ana = player("ana@example.com", false);
  auto venue = venueFor(ana, {"h1", 0});
  venue->start();
  // The request is already sent when the venue goes. Its answer still comes in and must not reach
  // the destroyed object, so changes stays 0.
  venue.reset();
  answered(ana);
  EXPECT_EQ(lists(), 1u);
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace talvoro::games
