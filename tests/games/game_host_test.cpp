// The local games host as the program meets it: each viewer's own view and
// channel, the table's rules for seats and ending, and a whole game played
// through the table session.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "games/event_sounds.h"
#include "games/pieces.h"
#include "games/table_session.h"
#include "games/turns.h"
#include "tests/games/game_host.h"

namespace talvoro::games {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using localservice::GameRoutes;

// Inside talvoro::games the name testing finds talvoro::testing, the project's own helpers;
// gtest's namespace has to be written ::testing.
class GameHostRoutesTest : public testing::GameHostTest {};

// Fetches the whole table as this player sees it. If the request fails, read marks the test as
// failed and hands on an empty record.
Snapshot table(testing::Player& who, std::string const& id) {
  return snapshotOf(who.read(sdk::endpoints::Games::getGameTable(sdk::TableId{id}, {.renderer = 1, .since = std::nullopt})).data);
}

// What the view offers the user to do: the bar's leading button, else a move
// of a piece in the zone whose role is to choose a move.
std::optional<json> offered(View const& view) {
  // The whole bar is needed to judge one action, since leadsTheBar weighs it against the others.
  auto const bar = barActions(view);
  for (auto const* action : bar)
    if (leadsTheBar(*action, bar)) return buttonBody(*action);
  // Takes the first move of the first piece that has one. It plays without any plan: enough to
  // carry a game forward, and nullopt when the view offers nothing.
  for (auto const& [zoneId, role] : zoneRoles(view)) {
    if (role.kind != RoleKind::ChooseMove) continue;
    for (auto const& zone : view.zones)
      for (auto const& piece : zone.pieces)
        if (zone.id == zoneId && !piece.moves.empty()) return piece.moves[0].body;
  }
  return std::nullopt;
}

TEST_F(GameHostRoutesTest, NobodySeesOrFollowsAnothersHiddenCards) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "cards", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  // The join must come before the start, and both are asserted, because the checks below need a
  // game that has been dealt.
  ASSERT_FALSE(ben.actAt(id, {{"type", "table.join"}}, 0).contains("error"));
  ASSERT_FALSE(ana.actAt(id, {{"type", "table.start"}}, 0).contains("error"));

  auto const seen = table(ben, id);
  EXPECT_EQ(seen.channel, GameRoutes::channelOf(id, ben.id));
  for (auto const& zone : seen.view.zones) {
    if (zone.id != "hand-1") continue;
    // Ben may know how many cards the hand holds, but not which: each piece arrives face down,
    // with no face and a null value.
    ASSERT_EQ(zone.pieces.size(), 5u);
    for (auto const& piece : zone.pieces) {
      EXPECT_FALSE(piece.faceUp);
      EXPECT_FALSE(piece.face);
      EXPECT_TRUE(piece.value.is_null());
    }
  }

  // An unset flag means the server has not answered yet, false that it refused, and true that the
  // subscription is live.
  std::optional<bool> own, others, after;
  auto mine = ben.realtime.subscribeChannel(GameRoutes::channelOf(id, ben.id), {[](json const&) {}, [&](bool on) { own = on; }});
  ASSERT_TRUE(until([&] { return own.has_value(); }));
  auto theirs = ben.realtime.subscribeChannel(GameRoutes::channelOf(id, ana.id), {[](json const&) {}, [&](bool on) { others = on; }});
  // The server answers one connection's subscriptions in order: once a later
  // one is answered, the answer to Ana's channel has come too.
  auto later = ben.realtime.subscribeChannel("test:after", {[](json const&) {}, [&](bool on) { after = on; }});
  ASSERT_TRUE(until([&] { return after.has_value(); }));
  EXPECT_EQ(own, true);
  EXPECT_EQ(after, true);
  // Accepts both a reported refusal and no report at all; just a live subscription to Ana's
  // channel fails.
  EXPECT_NE(others, true);
}

TEST_F(GameHostRoutesTest, TablesCheckTheirBody) {
  auto& ana = player("ana@example.com");
  auto create = [&](json body) {
    sdk::Request request{"POST", "/games/tables", {}, body, {}, std::nullopt};
    // Goes to the client directly because Player::perform keeps only an error's message, and the
    // cases compare the status.
    return ana.api.perform(request, ana.session.token);
  };
  struct Case {
    json body;
    int status;
  };
  // json(6, ...) builds an array of six equal bots, more than the race takes. The same
  // conversation venue is refused with the id as the string "4" and accepted with the number 4; a
  // hangout without its id is refused too.
  Case const cases[] = {
      {{{"game_key", "race"}, {"venue", {{"type", "solo"}}}, {"bots", json::array({{{"skill", "steady"}}})}}, 200},
      {{{"game_key", "race"}, {"venue", {{"type", "solo"}}}, {"bots", json::array()}}, 400},  // alone needs a bot
      {{{"game_key", "race"}, {"venue", {{"type", "solo"}}}, {"bots", json(6, json{{"skill", "steady"}})}}, 400},
      {{{"game_key", "chess"}, {"venue", {{"type", "solo"}}}}, 400},
      {{{"game_key", "race"}, {"venue", {{"type", "hangout"}}}}, 400},
      {{{"game_key", "race"}, {"venue", {{"type", "conversation"}, {"conversation_id", "4"}}}}, 400},
      {{{"game_key", "cards"}, {"venue", {{"type", "conversation"}, {"conversation_id", 4}}}, {"pace", "quick"}}, 200},
  };
  for (auto const& c : cases) {
    auto const answer = create(c.body);
    // A success is written down as 200 whatever code the host sent, so the table tells accepted
    // bodies from refused ones.
    EXPECT_EQ(answer.ok() ? 200 : answer.error().status, c.status) << c.body;
  }
}

// The games host's answers read by the endpoints' records as the program
// reads them: the catalogue, a game's rules, a new table, a move and leaving.
TEST_F(GameHostRoutesTest, TheHostsAnswersReadAsTheEndpointsRecords) {
  auto& ana = player("ana@example.com");
  auto const catalogue = ana.read(sdk::endpoints::Games::games({.renderer = 1})).data.games;
  // Asserted rather than expected because the first entry is read next; likewise both seat limits
  // must be set before they are dereferenced.
  ASSERT_EQ(catalogue.size(), 3u);
  EXPECT_EQ(catalogue[0].key, "race");
  EXPECT_FALSE(catalogue[0].name.empty());
  ASSERT_TRUE(catalogue[0].min_seats && catalogue[0].max_seats);
  EXPECT_LE(*catalogue[0].min_seats, *catalogue[0].max_seats);

  auto const detail = ana.read(sdk::endpoints::game(sdk::GameKey{"race"})).data.game;
  EXPECT_EQ(detail.key, "race");
  EXPECT_NE(rulesText(detail.rules).find("Winning\nThe first token on square 30 wins."), std::string::npos);

  json const solo = {
      {"game_key", "race"}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", json::array({{{"skill", "steady"}}})}};
  auto const made = ana.read(sdk::endpoints::createGameTable(solo));
  auto const snapshot = snapshotOf(made.data);
  // The id goes into the path of each later request, so an empty one has to stop the test here.
  ASSERT_FALSE(snapshot.table.publicId.empty());
  EXPECT_EQ(snapshot.table.venueType, "solo");
  EXPECT_EQ(snapshot.layout.surface, Surface::Board);
  EXPECT_EQ(snapshot.layout.tones.at("ladder"), Tone::Good);
  // The game's own cue words keep their sounds.
  EXPECT_EQ(snapshot.sounds["cues"]["dice"], "tap-soft");
  EXPECT_FALSE(snapshot.view.zones.empty());

  // Sends one action based on the sequence number the caller last saw and reads the answer as a
  // publication. The counter gives each action a client_id of its own, so no two in this test
  // share one.
  auto const act = [&](std::int64_t seq, json const& action) {
    static int n = 0;
    json const body = {{"client_id", "typed-" + std::to_string(++n)}, {"based_on_seq", seq}, {"action", action}};
    return publicationOf(ana.read(sdk::endpoints::Games::actAtGameTable(sdk::TableId{snapshot.table.publicId}, body)).data);
  };
  // The roll's answer carries the view after it, and that view holds the moves the roll allows.
  // The next step must therefore use rolled.view and rolled.seq, not the first snapshot.
  auto const rolled = act(snapshot.seq, {{"type", "roll"}});
  EXPECT_GT(rolled.seq, snapshot.seq);
  EXPECT_FALSE(rolled.events.empty());
  // A move's body is the whole action it sends: its type and where to.
  std::optional<json> body;
  for (auto const& action : rolled.view.actions)
    if (action.id == "move" && !action.moves.empty()) body = action.moves[0].body;
  ASSERT_TRUE(body);
  EXPECT_EQ((*body)["type"], "move");
  EXPECT_TRUE(body->contains("to"));
  auto const moved = act(rolled.seq, *body);
  EXPECT_GT(moved.seq, rolled.seq);

  auto const left = publicationOf(ana.read(sdk::endpoints::leaveGameTable(sdk::TableId{snapshot.table.publicId})).data);
  // Leaving must not take the sequence backwards, but it need not add a step, so equal numbers
  // pass.
  EXPECT_GE(left.seq, moved.seq);
}

TEST_F(GameHostRoutesTest, OnlyTheHostEndsAndARemovedSeatGoesToABot) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  // Ana opened the table and Ben joins next, which makes him seat 2 below.
  ben.actAt(id, {{"type", "table.join"}}, 0);
  ana.actAt(id, {{"type", "table.start"}}, 0);
  sdk::Request end{"POST", "/games/tables/{table_id}/end", {}, std::nullopt, {}, std::nullopt};
  // The placeholder is replaced together with its braces. One request then serves both players, so
  // the token alone decides between refusal and success.
  end.setPathParam("{table_id}", id);
  auto const refused = ben.api.perform(end, ben.session.token);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 403);

  // Seats are numbered from 1 in the action but from 0 in the view's list, so seat 2 is seats[1].
  ana.actAt(id, {{"type", "table.remove_seat"}, {"seat", 2}}, 0);
  auto const seats = table(ana, id).view.seats;
  // Removing a player does not shrink the table: two seats remain, and the second is now a bot's.
  ASSERT_EQ(seats.size(), 2u);
  EXPECT_TRUE(seats[1].isBot);
  EXPECT_TRUE(ana.api.perform(end, ana.session.token).ok());
  // A table ended by its host reads "cancelled"; one played to its end reads "finished", as the
  // race tests show.
  EXPECT_EQ(service.games->statusOf(id), "cancelled");
}

TEST_F(GameHostRoutesTest, AConversationsMembersHearOfItsTableAndMayEndIt) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto& cy = player("cy@example.com");
  // Cy is left out of the conversation on purpose, to be the outsider who is refused below.
  auto const talk = service.conversations->add("group", "Friends", {ana.id, ben.id});
  std::vector<std::string> heard;
  auto connection = ben.realtime.events.connect([&](realtime::Event const& event) { heard.push_back(event.type); });
  // Ben has to be connected before the table opens, or the announcement could go out with nobody
  // listening.
  ASSERT_TRUE(until([&] { return ben.realtime.state() == realtime::ConnectionState::connected; }));
  // Keeps running the queue for the full 300 ms, as it waits for no condition, so that work
  // following the connect can finish first.
  settle(300ms);
  auto const id = service.games->open(ana.id, "cards", {{"type", "conversation"}, {"conversation_id", talk}}, 0, false);
  ASSERT_TRUE(until([&] { return std::find(heard.begin(), heard.end(), "game.table") != heard.end(); }));

  sdk::Request end{"POST", "/games/tables/{table_id}/end", {}, std::nullopt, {}, std::nullopt};
  end.setPathParam("{table_id}", id);
  // Cy asks while the table is still open, so the 403 is about who asks and not about a table that
  // is already over.
  auto const outsider = cy.api.perform(end, cy.session.token);
  ASSERT_FALSE(outsider.ok());
  EXPECT_EQ(outsider.error().status, 403);
  // Ben did not open this table, yet he may end it as a member; at a hangout's table the same
  // request from him gets 403.
  EXPECT_TRUE(ben.api.perform(end, ben.session.token).ok());
}

TEST_F(GameHostRoutesTest, ASoloRaceAgainstThreeBotsIsPlayedToTheEndThroughTheSession) {
  auto& ana = player("ana@example.com");
  service.games->botDelay(0ms);
  // Three bots take seats, and with true as the last argument the game runs without a table.start
  // action.
  auto const id = service.games->open(ana.id, "race", {{"type", "solo"}}, 3, true);
  TableSession session(ana.api, ana.realtime, id, clock());
  int updates = 0;
  std::set<std::string> played;
  // Stands in for the sounds the program can play; soundsFor asks it about each name through the
  // predicate below.
  std::set<std::string> const bank = {"chime-turn", "tap-soft", "swish-soft", "chime-good", "tone-bad", "chime-end",
                                      "chair-sit", "chair-leave", "chime-attention", "fanfare-win"};
  auto connection = session.updated.connect([&](TableSession::Update const& update) {
    ++updates;
    auto const names = soundsFor(update.events, session.snapshot().sounds,
                                 [&](std::string const& name) { return bank.count(name) != 0; });
    EXPECT_LE(names.size(), 3u);
    played.insert(names.begin(), names.end());
  });
  session.start(0s);
  // The first update shows that the session has taken in the table, so the loop below starts from
  // a filled snapshot.
  ASSERT_TRUE(until([&] { return updates > 0; }));

  int moves = 0;
  // The limit of 400 moves keeps a game that never ends from being played on without end.
  while (!session.finished() && moves < 400) {
    // The session reads the test's clock, which stands still by itself, so each round moves it
    // before the tick.
    time.advance(1s);
    session.tick(true, true);
    auto const body = offered(session.snapshot().view);
    // A move goes out only when none is in flight; otherwise the view it was taken from may be out
    // of date by the time it arrives.
    if (body && !session.busy()) {
      session.act(*body);
      ++moves;
    }
    until([&] { return !session.busy(); });
    // Leaves real time for the bots' steps to arrive, so that the next round looks at a newer
    // view.
    settle(20ms);
  }
  // The loop also stops at its move limit, so the end of the game has to be checked on its own,
  // first in the session and then at the host.
  EXPECT_TRUE(session.finished());
  EXPECT_EQ(session.snapshot().view.status, "finished");
  EXPECT_EQ(service.games->statusOf(id), "finished");
  EXPECT_TRUE(played.count("tap-soft"));     // the user's rolls
  EXPECT_TRUE(played.count("fanfare-win"));  // the end
}

// A request's thread and the bots' worker both step a table; what each
// publishes must still reach the viewer in sequence order, or the program
// takes the later step for a gap and drops the earlier one as old.
TEST_F(GameHostRoutesTest, PublicationsComeInSequenceWhileBotsMoveAtOnce) {
  auto& ana = player("ana@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "solo"}}, 3, true);
  std::vector<std::int64_t> seqs;
  std::optional<bool> live;
  auto channel = ana.realtime.subscribeChannel(
      GameRoutes::channelOf(id, ana.id),
      {[&](json const& data) { seqs.push_back(data.value("seq", std::int64_t{-1})); }, [&](bool on) { live = on; }});
  // The channel must be live before the starting number is read. The other way round, a step
  // between the two would be expected below but never received.
  ASSERT_TRUE(until([&] { return live == true; }));
  auto const first = table(ana, id).seq;
  for (int tries = 0; tries < 1000 && service.games->statusOf(id) != "finished"; ++tries) {
    auto const now = table(ana, id);
    // Refused while the bots move or after they did; the next look tries again.
    if (auto const body = isMyTurn(now.view) ? offered(now.view) : std::nullopt) ana.actAt(id, *body, now.seq);
  }
  ASSERT_EQ(service.games->statusOf(id), "finished");
  auto const last = service.games->seqOf(id);
  // The game may be over at the host while its last publications are still on their way, so this
  // waits for the final number.
  ASSERT_TRUE(until([&] { return !seqs.empty() && seqs.back() >= last; }));
  std::vector<std::int64_t> expected;
  for (auto seq = first + 1; seq <= last; ++seq) expected.push_back(seq);
  // With first at 4 and last at 7 the list must be exactly 5, 6, 7; a missing, doubled or swapped
  // publication makes the two differ.
  EXPECT_EQ(seqs, expected);
}

TEST(GameHostPeople, AUserFindsARaceWaitingAndALobbyInTheDemoHangout) {
  // Needs a service filled with people, so it builds its own instead of using the fixture, whose
  // service has default options.
  localservice::LocalService service(localservice::LocalService::Options{.people = true});
  testing::UiQueue queue;
  Executor executor{queue.poster(), 1};
  {
    // Lives in an inner scope, so the player is gone before the last drain, while the queue, the
    // executor and the service still exist.
    testing::Player ana(executor, service, "ana@example.com", false);
    sdk::Request mine{"GET", "/games/tables/mine", {}, std::nullopt, {}, std::nullopt};
    auto const tables = ana.perform(mine)["data"]["tables"];
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]["game_key"], "race");
    EXPECT_EQ(tables[0]["your_turn"], true);
    auto const lounge = ana.read(sdk::endpoints::Games::listGameTables({.hangout_id = "demo-lounge"})).data.tables;
    ASSERT_EQ(lounge.size(), 1u);
    auto const lobby = summaryOf(lounge[0]);
    EXPECT_EQ(lobby.status, "lobby");
    // The lobby belongs to someone else, which is why it appears in the hangout's list and not
    // among Ana's own tables.
    EXPECT_NE(lobby.createdById, ana.id);
    // A second visit seeds nothing more.
    EXPECT_EQ(ana.read(sdk::endpoints::myGameTables()).data.tables.size(), 1u);
  }
  // Runs whatever is still queued after the player's end, in the same order as the fixture's
  // destructor.
  queue.drain();
}

}  // namespace
}  // namespace talvoro::games
