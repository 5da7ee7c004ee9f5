// What each viewer sees of a game table: their seat and whose turn it is,
// the summary, their own view with the actions they may take, the recent
// events, the snapshot they open with and what their channel hears.
#include "tools/localservice/games_table_state.h"

#include <set>
#include <utility>

#include "realtime/event_types.h"

namespace talvoro::localservice {

using nlohmann::json;

// Seats are numbered from one, so the third holder gives 3 and 0 means no seat. Bots hold an empty
// user id, and without the check for one an empty `userId` would match the first bot.
int GameRoutes::State::seatOf(Table const& table, std::string const& userId) {
  for (std::size_t i = 0; i < table.seats.size(); ++i)
    if (!userId.empty() && table.seats[i].userId == userId) return static_cast<int>(i) + 1;
  return 0;
}

// People in `playedFor` are moved as bots are, yet `bot()` stays false for them, so views still
// show them as people with a user id.
bool GameRoutes::State::playsSeat(SeatHolder const& holder) const { return holder.bot() || playedFor.contains(holder.userId); }

// Gives 0 unless the table is active and has a game, so the rules never get a null state here. No
// seat is numbered 0, so `is_turn` is then false in every row.
int GameRoutes::State::turnOf(Table const& table) {
  return table.status == "active" && !table.game.is_null() ? table.rules->turn(table.game) : 0;
}

// The same for every viewer. `seats` is a count here, while in `view` it is a list of rows.
json GameRoutes::State::summary(Table const& table) const {
  json venue = table.venue;
  return {{"public_id", table.id},
          {"game_key", table.rules->key()},
          {"name", table.rules->name()},
          {"status", table.status},
          {"venue", venue},
          {"pace", table.pace},
          {"seats", table.seats.size()},
          {"max_seats", table.rules->maxSeats()},
          {"created_by", {{"id", table.creatorId}, {"name", table.creatorName}}}};
}

// Starts from what the rules render, or an empty lobby, and lays the table's own fields over it. A
// key set here replaces one of the same name from the rules.
json GameRoutes::State::view(Table const& table, std::string const& userId) const {
  int const seat = seatOf(table, userId);
  int const turn = turnOf(table);
  // Once the game is no longer active it is rendered for seat 0, even for those who played it.
  json view = table.game.is_null() ? json{{"phase", "lobby"}, {"zones", json::array()}, {"actions", json::array()}}
                                   : table.rules->render(table.game, table.status == "active" ? seat : 0);
  // Whatever the rules still offer is dropped, so an ended game has no moves.
  if (table.status != "active" && !table.game.is_null()) view["actions"] = json::array();
  json seats = json::array();
  for (std::size_t i = 0; i < table.seats.size(); ++i) {
    auto const& holder = table.seats[i];
    int const n = static_cast<int>(i) + 1;
    json row = {{"seat", n},
                {"name", holder.name},
                {"is_turn", turn == n},
                {"is_you", seat == n},
                {"is_bot", holder.bot()},
                {"state", holder.away ? "away" : "here"},
                {"label", holder.name + (holder.bot() ? ", bot" : "") + (holder.away ? ", away" : "")}};
    if (!holder.bot()) row["user"] = {{"id", holder.userId}};
    seats.push_back(std::move(row));
  }
  view["seats"] = std::move(seats);
  view["status"] = table.status;
  view["game_key"] = table.rules->key();
  view["seq"] = table.seq;
  auto& actions = view["actions"];
  if (table.status == "lobby") {
    bool const full = static_cast<int>(table.seats.size()) >= table.rules->maxSeats();
    if (seat == 0 && !full) actions.push_back({{"id", "table.join"}, {"label", "Take a seat"}, {"kind", "button"}});
    // The creator needs no seat of their own to start; only the number of seats taken counts.
    if (userId == table.creatorId && static_cast<int>(table.seats.size()) >= table.rules->minSeats())
      actions.push_back({{"id", "table.start"}, {"label", "Start the game"}, {"kind", "button"}});
    view["prompt"] = {{"key", "lobby"},
                      {"text", "Waiting for players: " + std::to_string(table.seats.size()) + " of " +
                                   std::to_string(table.rules->maxSeats()) + " seats taken."}};
  } else if (seat != 0 && table.status == "active") {
    // Kept apart from `actions`, so a seated player can step away or come back whoever's turn it
    // is.
    json aside = json::array();
    // A seat is one more than its index; the test for seat 0 above keeps this from reading before
    // the first.
    aside.push_back(table.seats[seat - 1].away ? json{{"id", "table.back"}, {"label", "I'm back"}, {"kind", "button"}}
                                               : json{{"id", "table.away"}, {"label", "Step away"}, {"kind", "button"}});
    view["aside"] = std::move(aside);
  }
  if (table.status == "cancelled") view["prompt"] = {{"key", "ended"}, {"text", "The game was ended."}};
  view["attribution"] = "Rules of " + table.rules->name() + " by the local service";
  return view;
}

// Strictly after `since`: with events 4, 5 and 6 kept and `since` 5, only 6 is given. Each event
// is copied before its number is added, so the kept one stays unchanged.
json GameRoutes::State::recentSince(Table const& table, std::int64_t since) const {
  json recent = json::array();
  for (auto const& [seq, event] : table.recent) {
    if (seq <= since) continue;
    json entry = event;
    entry["seq"] = seq;
    recent.push_back(std::move(entry));
  }
  return recent;
}

// Not const because it counts the read. The count is the table's, shared by all its viewers.
json GameRoutes::State::snapshot(Table& table, std::string const& userId, std::int64_t since) {
  ++table.reads;
  int const seat = seatOf(table, userId);
  json out = {{"table", summary(table)},
              {"seq", table.seq},
              {"view", view(table, userId)},
              {"recent", recentSince(table, since)}};
  if (!table.noChannel) out["channel"] = channelOf(table.id, userId);
  if (seat != 0) out["my_seat"] = {{"seat", seat}};
  // A bare table gives its layout and sounds on the first read only; the count has already gone
  // up, so that read is number 1.
  if (!table.bare || table.reads == 1) {
    out["layout"] = table.rules->layout();
    out["sounds"] = table.rules->sounds();
  }
  return out;
}

// Number and view are both read from the table as it stands, so this has to be built after the
// change it tells of.
json GameRoutes::State::publication(Table const& table, std::string const& userId,
                                     std::vector<json> const& events) const {
  return {{"type", realtime::events::gameView}, {"table_id", table.id}, {"seq", table.seq}, {"view", view(table, userId)},
          {"events", events}};
}

// The set lists a creator who is also seated and a member once, and leaves the ids sorted.
std::vector<std::string> GameRoutes::State::viewers(Table const& table) const {
  std::set<std::string> users;
  for (auto const& holder : table.seats)
    if (!holder.bot()) users.insert(holder.userId);
  users.insert(table.creatorId);
  if (members)
    for (auto const& user : members(table.venue)) users.insert(user);
  return {users.begin(), users.end()};
}

}  // namespace talvoro::localservice
