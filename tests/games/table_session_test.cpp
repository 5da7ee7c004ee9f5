/*
 * Runs TableSession against a local games host and a clock that the tests move by hand, then
 * compares what the session emitted with the requests the host recorded. A test opens a table on
 * the host, makes a session through the fixture, starts it and waits for an update marked opened.
 * The updated, refused and failed signals fill vectors in the fixture, shared by every session of
 * a test. until() shows that something did happen; before a check that nothing more was sent,
 * answered() lets outstanding requests finish. Where time matters, a test advances the clock first
 * and then calls tick(), so the session sees the new time.
 */
#include "games/table_session.h"

#include <gtest/gtest.h>


#include "games/turns.h"
#include "tests/games/game_host.h"
#include "tests/support/captured_log.h"

namespace talvoro::games {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The signal handlers capture this and write into the vectors below. Sessions are locals of the
// test bodies, so they are destroyed before the fixture and its vectors.
class TableSessionTest : public testing::GameHostTest {
 protected:
  std::unique_ptr<TableSession> sessionFor(testing::Player& who, std::string const& tableId) {
    auto session = std::make_unique<TableSession>(who.api, who.realtime, tableId, clock());
    connections.push_back(session->updated.connect([this](TableSession::Update const& update) { updates.push_back(update); }));
    connections.push_back(session->refused.connect([this](std::string const& why) { refusals.push_back(why); }));
    connections.push_back(session->failed.connect([this](std::string const& why) { failures.push_back(why); }));
    return session;
  }

  // Looks at every update since the last clear, from whichever session it came. A test that opens
  // a second session has to clear updates first, or this is true before that session has loaded.
  bool opened() const {
    for (auto const& update : updates)
      if (update.opened) return true;
    return false;
  }

  // Counts recorded requests by method and path. With an actionType, only bodies whose action.type
  // equals it count: {"action": {"type": "roll"}} counts for "roll" and not for "table.here". Left
  // empty, it counts them all without reading the bodies.
  std::size_t count(std::string const& method, std::string const& path, std::string const& actionType = {}) const {
    std::size_t n = 0;
    for (auto const& request : requestsTo(method, path)) {
      if (!actionType.empty()) {
        // With false as the third argument a malformed body gives a discarded value instead of an
        // exception, and the is_object() test then skips it.
        auto const body = json::parse(request.body, nullptr, false);
        if (!body.is_object() || body["action"].value("type", "") != actionType) continue;
      }
      ++n;
    }
    return n;
  }

  // A solo race of the user against one bot that does not move until told.
  std::string soloRace(testing::Player& who) {
    service.games->botDelay(24h);
    return service.games->open(who.id, "race", {{"type", "solo"}}, 1, true);
  }

  std::vector<TableSession::Update> updates;
  std::vector<std::string> refusals;
  std::vector<std::string> failures;
  std::vector<Connection> connections;
};

// The session stands at 7 when action 9 arrives, so it must notice that 8 is missing and ask the
// host for what came after 7. The live line is shown at once and the skipped one follows from the
// read, without repeating the live one.
TEST_F(TableSessionTest, AGapIsCaughtUpOnceWithTheSkippedText) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  auto session = sessionFor(ana, id);
  session->start(0s);
  // The channel must be subscribed before Ben acts, or his actions would be published with nobody
  // listening and the gap would begin too early.
  ASSERT_TRUE(until([&] { return opened() && subscribed(localservice::GameRoutes::channelOf(id, ana.id)); }));
  settle();

  ben.actAt(id, {{"type", "table.join"}}, 0);
  // Opening the table is 1 and the join is 2, so these five take it from 3 to 7. They start and
  // end with table.away, which leaves Ben away and makes the table.back below a real change.
  for (int i = 0; i < 5; ++i) ben.actAt(id, {{"type", i % 2 == 0 ? "table.away" : "table.back"}}, 0);
  ASSERT_TRUE(until([&] { return session->snapshot().seq == 7; }));
  // Drops the reads made while opening, so the single GET counted below can only be the one that
  // closes the gap.
  service.api.clearRequests();
  updates.clear();

  service.games->skipPublications(id, 1);
  ben.actAt(id, {{"type", "table.back"}}, 0);  // 8, never published
  ben.actAt(id, {{"type", "table.away"}}, 0);  // 9
  ASSERT_TRUE(until([&] { return updates.size() >= 2; }));
  // Two updates are already in; waiting here gives a needless second read the time to show up
  // before the count.
  answered(ana);

  EXPECT_EQ(session->snapshot().seq, 9);
  auto const reads = requestsTo("GET", "/games/tables/" + id);
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].param("since"), "7");
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].lines, std::vector<std::string>{"Ben steps away."});
  EXPECT_EQ(updates[1].lines, std::vector<std::string>{"Ben is back."});
}

// An action is dropped silently in both cases: no request, no refusal, and before loading not even
// a busy state. Callers therefore get no signal that such an action went nowhere.
TEST_F(TableSessionTest, ActSendsNothingBeforeLoadingOrWhileBusy) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->act({{"type", "roll"}});
  EXPECT_FALSE(session->busy());
  answered(ana);
  EXPECT_EQ(count("POST", "/games/tables/" + id + "/actions"), 0u);

  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  session->act({{"type", "roll"}});
  // Called before the first roll can be answered, so the session is still busy. If it were sent as
  // well, the count below would be 2.
  session->act({{"type", "roll"}});
  ASSERT_TRUE(until([&] { return !session->busy(); }));
  answered(ana);
  EXPECT_EQ(count("POST", "/games/tables/" + id + "/actions", "roll"), 1u);
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(session->snapshot().view.phase, "move");
}

// When both attempts fail the session can't know whether the host applied the action. It reports a
// refusal and reads the table again to learn the real state.
TEST_F(TableSessionTest, AnOutageSendsTheActionTwiceWithOneIdThenSaysSoAndReads) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  // Removes the opening read, so the one GET awaited below is the read that follows the failed
  // action.
  service.api.clearRequests();
  // Both attempts are cut off, and false means the host drops them without applying the action;
  // the next test passes true to have it applied first.
  service.games->hangUpActions(id, 2, false);

  session->act({{"type", "roll"}});
  ASSERT_TRUE(until([&] { return !refusals.empty(); }));
  ASSERT_TRUE(until([&] { return count("GET", "/games/tables/" + id) == 1; }));
  auto const posts = requestsTo("POST", "/games/tables/" + id + "/actions");
  ASSERT_EQ(posts.size(), 2u);
  // The resend must carry the same client_id, because that is how the host can tell a repeat from
  // a second roll.
  EXPECT_EQ(json::parse(posts[0].body)["client_id"], json::parse(posts[1].body)["client_id"]);
  EXPECT_EQ(refusals, std::vector<std::string>{"Could not reach the table. Try again."});
  EXPECT_EQ(service.games->seqOf(id), 1);  // nothing was applied
}

// Here the roll takes effect but its answer is lost. The sequence goes from 1 to 2 and has to stay
// there: 3 would mean the resend rolled again. The user sees no refusal, since the second attempt
// succeeds.
TEST_F(TableSessionTest, AnActionAppliedBeforeTheDropIsAppliedOnce) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  service.games->hangUpActions(id, 1, true);

  session->act({{"type", "roll"}});
  ASSERT_TRUE(until([&] { return !session->busy() && session->snapshot().seq == 2; }));
  answered(ana);
  EXPECT_EQ(service.games->seqOf(id), 2);  // the resend was recognised
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(session->snapshot().view.phase, "move");
}

TEST_F(TableSessionTest, ARefusedMoveSaysTheServersSentence) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  // A race starts with a roll, so this move comes too early. The session loads fine and sends it;
  // the host's own wording must reach refused unchanged.
  session->act({{"type", "move"}, {"to", 5}});
  ASSERT_TRUE(until([&] { return !refusals.empty(); }));
  EXPECT_EQ(refusals[0], "Roll the die first.");
}

// A not found inside the timeout counts as "not yet" and is tried again, so failed stays silent.
// Three not founds and the answer that opens the table make the four GETs, and the waits between
// them add up to about 6 s.
TEST_F(TableSessionTest, ThreeNotFoundsWithinTheTimeoutOpenAtAboutSixSeconds) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  service.games->notFoundFor(id, 3);
  testing::CapturedLog log;
  auto session = sessionFor(ana, id);
  auto const begun = time.steady();
  session->start(20s);
  std::optional<Clock::time_point> openedAt;
  // Every open sent so far has been answered and its answer taken in, so
  // the clock moves on only after it.
  auto const answered = [&] {
    // Each not found leaves one log line and a successful open leaves an update, so the sum is the
    // number of answers taken in. After two not founds it is 2 + 0, which matches two GETs; a
    // third GET on its way makes it 2 against 3 and holds the clock. This lambda hides the
    // fixture's answered() for the rest of the test.
    auto const taken = log.count("not open to us yet") + (opened() ? 1 : 0);
    return taken == static_cast<int>(count("GET", "/games/tables/" + id));
  };
  while (!openedAt && time.steady() - begun < 20s) {
    // Gives a request caused by the last tick time to go out. Compared too early, the counts would
    // still agree and the clock would move on ahead of the answer.
    settle(20ms);
    until(answered);
    // Once open, the session also reads the table when its channel comes
    // live: stop ticking so only the opens are counted.
    if (opened()) {
      openedAt = time.steady();
      break;
    }
    time.advance(500ms);
    session->tick(true, false);
  }
  ASSERT_TRUE(until([&] { return opened(); }));
  // If the loop ran its 20 s without noticing the open, the present time stands in, so the upper
  // bound below fails instead of an empty optional being read.
  if (!openedAt) openedAt = time.steady();
  EXPECT_GE(*openedAt - begun, 6s);
  EXPECT_LE(*openedAt - begun, 7s);
  EXPECT_EQ(count("GET", "/games/tables/" + id), 4u);
  EXPECT_TRUE(failures.empty());
}

// A games host that answers with a zone of ten times the cards a zone holds:
// the view holds the bound, and the log says so once for the table, not once
// per answer.
TEST_F(TableSessionTest, AnOversizedViewIsHeldToTheBoundAndLoggedOnce) {
  auto& ana = player("ana@example.com");
  std::string const id = "tbl-huge";
  int const kPieces = 10000;
  // The answers differ only in seq, which lets the test see when the second one has been taken in.
  auto const answerAt = [&](std::int64_t seq) {
    json pieces = json::array();
    for (int i = 0; i < kPieces; ++i)
      pieces.push_back({{"id", "c" + std::to_string(i)}, {"kind", "card"}, {"value", "AS"}});
    json const hand = {{"id", "hand"}, {"pieces", pieces}};
    auto reply = localservice::okReply({{"table", {{"public_id", id}, {"game_key", "cards"}}},
                                        {"seq", seq},
                                        {"view", {{"status", "playing"}, {"zones", {hand}}}}});
    // Each scripted answer serves one request, so the opening read gets seq 1 and the refresh gets
    // seq 2.
    reply.times = 1;
    return reply;
  };
  service.api.script("GET", "/games/tables/" + id, answerAt(1));
  service.api.script("GET", "/games/tables/" + id, answerAt(2));
  testing::CapturedLog log;
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  // Gives 0 unless there is exactly one zone, so a view that lost the zone or gained another fails
  // the comparison too.
  auto const held = [&] {
    auto const& zones = session->snapshot().view.zones;
    return zones.size() == 1 ? zones[0].pieces.size() : 0;
  };
  EXPECT_EQ(held(), kMaxPiecesPerZone);
  session->refresh();
  ASSERT_TRUE(until([&] { return session->snapshot().seq == 2; }));
  EXPECT_EQ(held(), kMaxPiecesPerZone);
  EXPECT_EQ(log.count("sent more than a table view holds"), 1) << log.text();
  // The number in the log is how many pieces were cut, not how many were sent.
  EXPECT_TRUE(log.contains("[warning] game: table tbl-huge sent more than a table view holds and was cut (" +
                           std::to_string(kPieces - kMaxPiecesPerZone) + " pieces)"))
      << log.text();
}

// With a timeout of zero the first not found is final: the failure arrives with no tick and no
// move of the clock, unlike the 20 s case above.
TEST_F(TableSessionTest, ANotFoundAfterTheTimeoutFails) {
  auto& ana = player("ana@example.com");
  auto session = sessionFor(ana, "tbl-404");
  session->start(0s);
  ASSERT_TRUE(until([&] { return !failures.empty(); }));
  EXPECT_EQ(failures[0], "There is no such table.");
}

// Presence needs a tick, and the minute is counted from the last table.here sent. A finished table
// gets none, however long ago the last one was.
TEST_F(TableSessionTest, PresenceAtMostOnceAMinuteAndNeverWhenFinished) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  auto const here = [&] { return count("POST", "/games/tables/" + id + "/actions", "table.here"); };

  session->tick(true, false);  // seated: only while the window is active
  answered(ana);
  EXPECT_EQ(here(), 0u);
  // The first argument says whether the table is shown, the second whether the window is active.
  // Ana has a seat, so she needs both.
  session->tick(true, true);
  ASSERT_TRUE(until([&] { return here() == 1; }));
  time.advance(59s);
  session->tick(true, true);
  answered(ana);
  EXPECT_EQ(here(), 1u);
  // 59 s and 2 s make 61 s since the last message, just past the minute.
  time.advance(2s);
  session->tick(true, true);
  ASSERT_TRUE(until([&] { return here() == 2; }));

  bool ended = false;
  session->end([&] { ended = true; });
  ASSERT_TRUE(until([&] { return ended; }));
  // Opened again, the table's summary says it ended.
  updates.clear();
  // The first session's opening update would satisfy opened() by itself, which is why updates was
  // cleared just before.
  auto again = sessionFor(ana, id);
  again->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  EXPECT_TRUE(again->finished());
  // Two minutes are well past the limit, so only the finished state can be what keeps the count at
  // 2.
  time.advance(120s);
  again->tick(true, true);
  answered(ana);
  EXPECT_EQ(here(), 2u);
}

// Ben never joins, so he has no seat. For a watcher a shown table is enough, even in an inactive
// window; a seated player must also have the window active.
TEST_F(TableSessionTest, AWatcherIsHereWhileTheTableIsShown) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  auto session = sessionFor(ben, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  auto const here = [&] { return count("POST", "/games/tables/" + id + "/actions", "table.here"); };
  session->tick(false, false);
  answered(ben);
  EXPECT_EQ(here(), 0u);
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return here() == 1; }));
}

// Without a channel the session must poll, and 3 s is the exact edge: nothing at 2 s, a read at 3
// s. A hidden table isn't read, however overdue it is.
TEST_F(TableSessionTest, WithoutAChannelReadsEveryThreeSecondsOnlyWhileShown) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  service.games->withoutChannel(id);
  testing::CapturedLog log;
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  EXPECT_TRUE(log.contains("read every 3 s"));
  auto const reads = [&] { return count("GET", "/games/tables/" + id); };
  ASSERT_EQ(reads(), 1u);

  time.advance(2s);
  session->tick(true, false);
  answered(ana);
  EXPECT_EQ(reads(), 1u);
  time.advance(1s);
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return reads() == 2; }));
  // The next read is timed from this answer: it must be in before time moves.
  answered(ana);
  time.advance(10s);
  session->tick(false, false);
  answered(ana);
  EXPECT_EQ(reads(), 2u);
  // The 10 s that passed while hidden still count, so the read is due at the first shown tick
  // without the clock moving again.
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return reads() == 3; }));
}

// The first read opens the table and the second covers what may have happened before the channel
// was live. After that the channel is enough.
TEST_F(TableSessionTest, ALiveReportCausesOneReadThenNoPolling) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened() && subscribed(localservice::GameRoutes::channelOf(id, ana.id)); }));
  settle(300ms);
  auto const reads = [&] { return count("GET", "/games/tables/" + id); };
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return reads() == 2; }));
  settle();
  for (int i = 0; i < 4; ++i) {
    // Longer than the 3 s at which a table without a channel is read, so polling left on by
    // mistake would add a read at each step.
    time.advance(4s);
    session->tick(true, false);
    settle(50ms);
  }
  answered(ana);
  EXPECT_EQ(reads(), 2u);
}

// With no channel, the bot's roll and move reach the session only through a read. The turn event
// that a live table would have announced must therefore be in that read's update, after the other
// events.
TEST_F(TableSessionTest, AFreshReadThatFindsTheUsersTurnAddsTheTurnEvent) {
  auto& ana = player("ana@example.com");
  service.games->botDelay(0ms);
  auto const id = service.games->open(ana.id, "race", {{"type", "solo"}}, 1, true);
  service.games->withoutChannel(id);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  session->tick(true, false);
  session->act({{"type", "roll"}});
  ASSERT_TRUE(until([&] { return session->snapshot().view.phase == "move"; }));
  // Takes the first move the snapshot offers instead of a fixed square, so the test holds for
  // whatever was rolled.
  auto const move = session->snapshot().view.actions.at(0).moves.at(0).body;
  session->act(move);
  ASSERT_TRUE(until([&] { return !session->busy(); }));
  // The bot rolls and moves; the turn comes back to the user.
  ASSERT_TRUE(until([&] { return service.games->seqOf(id) >= 5; }));
  // Leaves only what the coming read emits, so back() below can't be an update from Ana's own roll
  // or move.
  updates.clear();
  time.advance(3s);
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return !updates.empty(); }));
  auto const& events = updates.back().events;
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().type, "turn.started");
  EXPECT_EQ(events.back().cue, "turn");
  EXPECT_FALSE(updates.back().lines.empty());
  EXPECT_TRUE(isMyTurn(session->snapshot().view));
}

// Later answers may leave out the layout and sounds. The session must carry the first ones over
// while it still takes the new seats and sequence.
TEST_F(TableSessionTest, LaterSnapshotsWithoutLayoutOrSoundsKeepTheFirst) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  service.games->withoutChannel(id);
  service.games->bareLaterSnapshots(id);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  // A copy, not a reference, so the later comparison is with the first layout even after the
  // snapshot has been replaced.
  auto const layout = session->snapshot().layout;
  // With an empty layout to begin with, the comparison at the end would pass without anything
  // having been kept.
  ASSERT_NE(layout, Layout{});

  ben.actAt(id, {{"type", "table.join"}}, 0);
  time.advance(3s);
  session->tick(true, false);
  ASSERT_TRUE(until([&] { return session->snapshot().seq == 2; }));
  EXPECT_EQ(session->snapshot().view.seats.size(), 2u);
  EXPECT_EQ(session->snapshot().layout, layout);
  EXPECT_TRUE(session->snapshot().sounds.is_object() && !session->snapshot().sounds.empty());
}

TEST_F(TableSessionTest, EndWhileAnActionIsInFlightIsDropped) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  bool ended = false;
  session->act({{"type", "roll"}});
  // The roll is still unanswered here. end() is dropped, not queued: once the roll is done no end
  // request follows and the callback is never called.
  session->end([&] { ended = true; });
  ASSERT_TRUE(until([&] { return !session->busy(); }));
  answered(ana);
  EXPECT_FALSE(ended);
  EXPECT_EQ(count("POST", "/games/tables/" + id + "/end"), 0u);
  EXPECT_EQ(service.games->statusOf(id), "active");
}

TEST_F(TableSessionTest, NothingIsEmittedAfterTheSessionGoes) {
  auto& ana = player("ana@example.com");
  auto const id = soloRace(ana);
  auto session = sessionFor(ana, id);
  session->start(0s);
  // The opening GET is on its way when the session goes. Its answer still arrives, and must find
  // nothing left to call.
  session.reset();
  answered(ana);
  EXPECT_EQ(count("GET", "/games/tables/" + id), 1u);
  EXPECT_TRUE(updates.empty());
}

TEST_F(TableSessionTest, LeavingFreesTheSeatAndASecondLeaveIsRefused) {
  auto& ana = player("ana@example.com");
  auto& ben = player("ben@example.com");
  auto const id = service.games->open(ana.id, "race", {{"type", "hangout"}, {"hangout_id", "h1"}}, 0, false);
  // Ben joins before his session starts, so the first snapshot already names his seat.
  ben.actAt(id, {{"type", "table.join"}}, 0);
  auto session = sessionFor(ben, id);
  session->start(0s);
  ASSERT_TRUE(until([&] { return opened(); }));
  ASSERT_TRUE(session->snapshot().mySeat.has_value());

  session->leave();
  ASSERT_TRUE(until([&] { return !session->busy(); }));
  EXPECT_EQ(count("DELETE", "/games/tables/" + id + "/join"), 1u);
  EXPECT_TRUE(refusals.empty());
  EXPECT_EQ(session->snapshot().view.seats.size(), 1u);

  // Ben has no seat any more. The refusal must also clear busy, or the session would take no
  // further action.
  session->leave();
  ASSERT_TRUE(until([&] { return !refusals.empty(); }));
  EXPECT_FALSE(session->busy());
}

}  // namespace
}  // namespace talvoro::games
