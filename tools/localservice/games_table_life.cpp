// A game table's life from the lobby to the end: opening one, each change
// and what it sends, the table-wide actions, seats left to bots, people
// mode's demo tables and the bots' worker.
#include "tools/localservice/games_table_state.h"

#include <chrono>
#include <utility>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/due_queue.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Counts events, not steps: a step with three events fills three of the fifty places, all under
// the same sequence number.
constexpr std::size_t kRecentKept = 50;

}  // namespace

// The pointer is borrowed from `games`, which keeps ownership; an unknown key gives null, which
// callers have to check.
GameRules const* GameRoutes::State::rulesFor(std::string const& key) const {
  for (auto const& game : games)
    if (game->key() == key) return game.get();
  return nullptr;
}

// Takes `world.mutex` itself, so the caller must not hold it. The name is returned as a copy
// because the profile is only read under that lock.
std::string GameRoutes::State::nameOf(std::string const& userId) {
  std::lock_guard lock(world.mutex);
  if (auto const* profile = world.profile(userId)) {
    // The first of these that is a non-empty string wins; a missing, empty or non-string field
    // falls through to the next, and at last to "Player".
    for (auto const* key : {"full_name", "display_name", "username"})
      if (auto const it = profile->find(key); it != profile->end() && it->is_string() && !it->get<std::string>().empty())
        return it->get<std::string>();
  }
  return "Player";
}

// One step of the table: a new sequence number, its events kept, each
// viewer's own view on their channel, the turn's owner told, the venue
// told of a new status, and a bot queued when the turn is a bot's.
void GameRoutes::State::changed(Table& table, std::vector<json> const& events, std::string const& oldStatus,
                                 int oldTurn) {
  // Messages are only queued here, while the table is locked; `flush` sends them later.
  auto& out = pending;
  ++table.seq;
  for (auto const& event : events) table.recent.emplace_back(table.seq, event);
  while (table.recent.size() > kRecentKept) table.recent.pop_front();
  // While `skip` is above zero, a change uses up one count instead of sending views. The sequence
  // number and the kept events still move on, and the personal notices below still go out.
  if (table.skip > 0) {
    --table.skip;
  } else {
    for (auto const& user : viewers(table))
      out.channel.emplace_back(channelOf(table.id, user), publication(table, user, events));
  }
  int const turn = turnOf(table);
  // Told only when the turn moves to another seat, so a change in the middle of someone's turn
  // doesn't notify them again.
  if (turn != 0 && turn != oldTurn && !table.seats[turn - 1].bot())
    out.personal.emplace_back(table.seats[turn - 1].userId,
                              json{{"type", realtime::events::gameTurn}, {"table_id", table.id}, {"game_key", table.rules->key()}});
  if (table.status != oldStatus)
    for (auto const& user : viewers(table))
      out.personal.emplace_back(user, json{{"type", realtime::events::gameTable},
                                           {"table_id", table.id},
                                           {"game_key", table.rules->key()},
                                           {"status", table.status},
                                           {"venue", table.venue}});
  // Unlike the notice above, this doesn't ask whether the turn moved. If seat 2 is vacated on its
  // own turn, the turn is 2 before and after, and the new bot must still be queued or the game
  // would stand still.
  if (turn != 0 && playsSeat(table.seats[turn - 1])) {
    botQueue.emplace_back(table.id, std::chrono::steady_clock::now() + delay);
    botWake.notify_all();
  }
}

// Sends what the changes so far left, with `mutex` not held.
void GameRoutes::State::flush() {
  // Held through the sending, so a batch taken first is fully sent before a later one starts. It
  // is locked before `mutex`; taking them the other way round could deadlock.
  std::lock_guard order(sending);
  Outbox out;
  {
    std::lock_guard lock(mutex);
    // Takes everything pending, also what other threads' changes left, so a flush may find nothing
    // to send.
    out = std::exchange(pending, {});
  }
  for (auto const& [channel, data] : out.channel) publish(channel, data);
  for (auto const& [user, event] : out.personal) world.publish(user, event);
}

// Names go in seat order because the rules count seat n as names[n-1]. The seat count must be
// within the game's limits already; nothing is checked here.
void GameRoutes::State::begin(Table& table) {
  std::vector<std::string> names;
  for (auto const& holder : table.seats) names.push_back(holder.name);
  table.game = table.rules->start(names, table.seed);
  table.status = "active";
}

// Returns the sentence of refusal, or nothing when the action is accepted. Each refusal comes
// before the table or `events` is touched, so a refused action leaves both as they were.
std::optional<std::string> GameRoutes::State::refuseTableWide(Table& table, std::string const& caller,
                                                              json const& action, std::vector<json>& events) {
  auto const type = action.value("type", std::string());
  int const seat = seatOf(table, caller);
  auto const who = nameOf(caller);
  if (type == "table.here") return std::nullopt;
  if (type == "table.start") {
    if (caller != table.creatorId) return "Only the table's host can start the game.";
    if (table.status != "lobby") return "The game has already started.";
    // Bots hold seats too, so they count towards the minimum.
    if (static_cast<int>(table.seats.size()) < table.rules->minSeats()) return "More players are needed to start.";
    begin(table);
    events.push_back({{"type", "started"}, {"text", "The game begins."}, {"cue", "start"}, {"token", ""}});
    return std::nullopt;
  }
  if (type == "table.join") {
    if (seat != 0) return "You already have a seat.";
    if (table.status != "lobby") return "The game has already started.";
    if (static_cast<int>(table.seats.size()) >= table.rules->maxSeats()) return "The table is full.";
    table.seats.push_back({caller, who, false});
    events.push_back({{"type", "seat.joined"}, {"text", who + " takes a seat."}, {"cue", ""}, {"token", ""}});
    // A host in `playedFor` doesn't have to start the game: it begins with the join that reaches
    // the minimum. The demo card table opens with one seat and needs two, so the first person to
    // join starts it.
    if (playedFor.contains(table.creatorId) && static_cast<int>(table.seats.size()) >= table.rules->minSeats()) {
      begin(table);
      events.push_back({{"type", "started"}, {"text", "The game begins."}, {"cue", "start"}, {"token", ""}});
    }
    return std::nullopt;
  }
  if (type == "table.away" || type == "table.back") {
    if (seat == 0) return "You have no seat at this table.";
    bool const away = type == "table.away";
    table.seats[seat - 1].away = away;
    events.push_back({{"type", away ? "away" : "back"},
                      {"text", who + (away ? " steps away." : " is back.")},
                      {"cue", away ? "away" : "back"},
                      {"token", ""}});
    return std::nullopt;
  }
  if (type == "table.remove_seat") {
    if (caller != table.creatorId) return "Only the table's host can remove a seat.";
    // A missing seat number becomes 0, which the range check refuses.
    auto const n = action.value("seat", 0);
    if (n < 1 || n > static_cast<int>(table.seats.size())) return "There is no such seat.";
    if (table.seats[n - 1].userId == table.creatorId) return "You can't remove your own seat.";
    // Copied before `vacate`, which erases the seat or overwrites its name.
    auto const gone = table.seats[n - 1].name;
    vacate(table, n);
    events.push_back({{"type", "seat.left"}, {"text", gone + " leaves the table."}, {"cue", ""}, {"token", ""}});
    return std::nullopt;
  }
  return "That is not a move at this table.";
}

// In the lobby the seat goes; in a game a bot takes it.
void GameRoutes::State::vacate(Table& table, int seat) {
  // Erasing moves later seats down: with seats 1, 2 and 3, removing 2 makes the old 3 the new 2. A
  // running game's state refers to seats by number, so there the seat must stay and only its
  // holder changes.
  if (table.status == "lobby") {
    table.seats.erase(table.seats.begin() + (seat - 1));
  } else {
    table.seats[seat - 1] = {"", "Steady bot " + std::to_string(seat), false};
  }
}

// Returns the new table's id, or an empty string when no game has this key. It takes `mutex` and
// `world.mutex` itself, so call it with neither held.
std::string GameRoutes::State::openTable(std::string const& creatorId, std::string const& gameKey, json venue, int bots,
                                       bool start) {
  auto const* game = rulesFor(gameKey);
  if (!game) return {};
  auto const creatorName = nameOf(creatorId);
  std::string id;
  {
    std::lock_guard lock(mutex);
    id = "tbl-" + std::to_string(nextTable++);
    Table table;
    table.id = id;
    table.rules = game;
    table.venue = std::move(venue);
    table.creatorId = creatorId;
    table.creatorName = creatorName;
    // `nextTable` has already moved on, so "tbl-4" gets 5 * 7919 = 39595. The same table number
    // always gives the same seed, and so the same draws.
    table.seed = static_cast<std::uint32_t>(nextTable * 7919);
    table.seats.push_back({creatorId, creatorName, false});
    // Bots stop at the game's limit: asking for nine in the six-seat race gives five beside the
    // creator.
    for (int i = 0; i < bots && static_cast<int>(table.seats.size()) < game->maxSeats(); ++i)
      table.seats.push_back({"", "Steady bot " + std::to_string(i + 1), false});
    if (start && static_cast<int>(table.seats.size()) >= game->minSeats()) begin(table);
    auto& placed = tables.emplace(id, std::move(table)).first->second;
    order.push_back(id);
    // The empty old status differs from any real one, so viewers are always told of the new table;
    // old turn 0 lets a person who moves first be notified.
    changed(placed, {}, "", 0);
  }
  flush();
  return id;
}

// One change of a table by `caller`: the decision refuses with a reply or
// gives the change's events; the caller's view is the answer.
Reply GameRoutes::State::step(std::string const& id, std::string const& caller,
                             std::function<Decision(Table&)> const& decide) {
  json answer;
  {
    std::lock_guard lock(mutex);
    auto const found = tables.find(id);
    if (found == tables.end()) return Reply::error(404, "NOT_FOUND", "There is no such table.");
    auto& table = found->second;
    // Both are read before `decide` alters the table, since `changed` finds what is new by
    // comparing with them.
    auto const oldStatus = table.status;
    int const oldTurn = turnOf(table);
    auto decision = decide(table);
    // Leaves before `changed`, so a refusal uses no sequence number and sends nothing.
    if (auto const* refusal = std::get_if<Reply>(&decision)) return *refusal;
    changed(table, std::get<std::vector<json>>(decision), oldStatus, oldTurn);
    // Built under the same lock as the change, so the answer shows exactly this step. The events
    // are left out of it.
    answer = publication(table, caller, {});
  }
  flush();
  return okReply(std::move(answer));
}

// The demo tables, the first time a user comes to the games.
void GameRoutes::State::seedFor(std::string const& userId) {
  std::string host;
  bool lobby = false;
  {
    std::lock_guard lock(mutex);
    // The insert marks the user as seeded, so later visits stop here. With no demo hangout set,
    // nobody is marked.
    if (demoHangout.empty() || !seeded.insert(userId).second) return;
    // The shared card table is opened for one visitor only; each new user still gets a race of
    // their own.
    lobby = !lobbyOpened;
    lobbyOpened = true;
  }
  if (lobby) {
    std::lock_guard lock(world.mutex);
    for (auto const& profile : world.profiles)
      if (profile.value("id", "") != userId && !profile.value("id", "").empty()) {
        host = profile["id"];
        break;
      }
  }
  if (lobby && !host.empty()) {
    {
      std::lock_guard lock(mutex);
      // Marked before the table opens, so that even the first join finds the host in the set.
      playedFor.insert(host);
    }
    openTable(host, "cards", {{"type", "hangout"}, {"hangout_id", demoHangout}}, 0, false);
  }
  // Seat 1 begins: the race waits on the user.
  openTable(userId, "race", {{"type", "solo"}}, 1, true);
}

void GameRoutes::State::botLoop() {
  std::unique_lock lock(mutex);
  while (waitForFront(lock, botWake, botQueue, stopping, [](auto const& entry) { return entry.second; })) {
    auto const id = botQueue.front().first;
    botQueue.pop_front();
    // The table may have changed during the delay, so the entry is only a hint: the table, the
    // turn and who plays the seat are looked up afresh.
    auto const found = tables.find(id);
    if (found == tables.end()) continue;
    auto& table = found->second;
    int const turn = turnOf(table);
    if (turn == 0 || !playsSeat(table.seats[turn - 1])) continue;
    auto const outcome = table.rules->act(table.game, turn, table.rules->botAction(table.game, turn));
    if (outcome.refusal) continue;
    auto const oldStatus = table.status;
    table.game = outcome.state;
    // Set before `changed`, which compares the status with the old one to announce the end.
    if (table.rules->over(table.game)) table.status = "finished";
    changed(table, outcome.events, oldStatus, turn);
    // `flush` locks `mutex` itself, so it must be released here. `table` isn't used after this
    // point, as others may now change the tables.
    lock.unlock();
    flush();
    lock.lock();
  }
}

}  // namespace talvoro::localservice
