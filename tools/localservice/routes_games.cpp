// The games routes wired to the API server: the catalogue, the tables and
// their actions, and the calls the local service and tests use to arrange
// tables and script their faults.
#include "tools/localservice/routes_games.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>
#include <variant>

#include "realtime/event_types.h"
#include "tools/localservice/answers.h"
#include "tools/localservice/games_rules.h"
#include "tools/localservice/games_table_state.h"

namespace talvoro::localservice {

using nlohmann::json;

namespace {

// Turns HTTP requests into reads and changes of one shared State, whose mutex guards the tables,
// the scripted faults and the hooks. The handlers and this object share ownership of State, while
// a bot thread works on it until the destructor joins it. A play or table action is checked,
// applied, handed to changed and remembered under its client_id, and flush runs once the mutex is
// free. Leaving and ending go through step with a callback that gives either a refusal or the
// events to tell. The setters at the end take the same mutex, so they may be called while requests
// are being answered.
constexpr std::size_t kClientIdsKept = 500;

std::string venueText(json const& venue) {
  auto const type = venue.value("type", std::string());
  if (type == "hangout") return "A hangout";
  if (type == "conversation") return "A conversation";
  return "Solo";
}

}  // namespace

// Joins both ids into one name, so table "t1" and user "u7" give "game:t1#u7". mayFollow takes the
// name apart again, so the prefix and the '#' must stay the same in both.
std::string GameRoutes::channelOf(std::string const& tableId, std::string const& userId) {
  return "game:" + tableId + "#" + userId;
}

bool GameRoutes::mayFollow(std::string const& userId, std::string const& channel) {
  if (channel.rfind("game:", 0) != 0) return true;
  // The viewer is what follows the last '#'. "game:t1#u7" is open to "u7" alone, and "game:t1"
  // without a mark to nobody. The check for an empty user id keeps "game:t1#" from matching a
  // caller without an id.
  auto const mark = channel.rfind('#');
  return mark != std::string::npos && !userId.empty() && channel.substr(mark + 1) == userId;
}

GameRoutes::GameRoutes(ApiServer& api, World& world, Publish publish)
    : state(std::make_shared<State>(world, std::move(publish))) {
  // The handlers hold the state: the API server may answer a last request
  // while this goes.
  auto s = state;
  // The thread gets a plain pointer and holds no share of the state. That works because the
  // destructor joins it before giving up its own share.
  s->botThread = std::thread([raw = s.get()] { raw->botLoop(); });

  api.on("GET", "/games", [s](RecordedRequest const& request, PathParams const&) -> std::optional<Reply> {
    if (request.param("renderer") != "1") return invalid("renderer=1 is required");
    json games = json::array();
    for (auto const& game : s->games)
      games.push_back({{"key", game->key()}, {"name", game->name()}, {"min_seats", game->minSeats()},
                       {"max_seats", game->maxSeats()}, {"summary", game->summary()}});
    return okReply({{"games", games}});
  });

  api.on("GET", "/games/{key}", [s](RecordedRequest const&, PathParams const& path) -> std::optional<Reply> {
    auto const* game = s->rulesFor(path["key"]);
    if (!game) return Reply::error(404, "NOT_FOUND", "There is no such game.");
    return okReply({{"game",
                     {{"key", game->key()}, {"name", game->name()}, {"min_seats", game->minSeats()},
                      {"max_seats", game->maxSeats()}, {"summary", game->summary()}, {"rules", game->rules()}}}});
  });

  // A scripted fault is used up before the body is read, so even a malformed request consumes one.
  // Faults come out in the order failCreation queued them, one per request.
  api.on("POST", "/games/tables", signedIn(world, [s](std::string const& caller, RecordedRequest const& request,
                                                            PathParams const&) -> std::optional<Reply> {
    {
      std::lock_guard lock(s->mutex);
      if (!s->creationFaults.empty()) {
        auto const [status, message] = s->creationFaults.front();
        s->creationFaults.pop_front();
        return Reply::error(status, status == 409 ? "conflict" : "internal", message);
      }
    }
    auto const body = jsonBody(request);
    if (!body) return invalid("The body must be a JSON object");
    // A missing key becomes an empty string and then fails the rulesFor lookup below, so a missing
    // and an unknown game get the same refusal.
    auto const key = textField(*body, "game_key").value_or("");
    auto const* game = s->rulesFor(key);
    if (!game) return invalid("There is no such game.");
    auto const venue = body->value("venue", json::object());
    // A venue that is not an object yields an empty type, which passes the two venue checks and is
    // refused by the list of allowed types after them.
    auto const type = venue.is_object() ? venue.value("type", std::string()) : std::string();
    if (type == "hangout" && !textField(venue, "hangout_id")) return invalid("A hangout table needs the hangout.");
    if (type == "conversation" && !(venue.contains("conversation_id") && venue["conversation_id"].is_number_integer()))
      return invalid("A conversation table needs the conversation.");
    if (type != "hangout" && type != "conversation" && type != "solo") return invalid("Choose where the table is.");
    // Just the length of the array counts, not what is in it; anything but an array means no bots.
    auto const bots = body->contains("bots") && (*body)["bots"].is_array() ? static_cast<int>((*body)["bots"].size()) : 0;
    // One seat is kept for the creator: with four seats at most, three bots pass and a fourth is
    // refused.
    if (bots > game->maxSeats() - 1) return invalid("At most " + std::to_string(game->maxSeats() - 1) + " bots fit.");
    // The creator counts as one player, so a solo game for at least two needs one bot: 0 + 1 < 2
    // is refused and 1 + 1 passes.
    if (type == "solo" && bots + 1 < game->minSeats()) return invalid("Add a bot to play alone.");
    // The record is built afresh from the checked fields, so whatever else the client put into its
    // venue is not stored with the table.
    json venueRecord = {{"type", type}};
    if (type == "hangout") venueRecord["hangout_id"] = venue["hangout_id"];
    if (type == "conversation") venueRecord["conversation_id"] = venue["conversation_id"];
    // openTable is called with the mutex free, as GameRoutes::open does too; the lock is taken
    // afterwards for the pace and the snapshot. A solo table is asked to start at once, the other
    // kinds are not.
    auto const id = s->openTable(caller, key, venueRecord, bots, type == "solo");
    std::lock_guard lock(s->mutex);
    auto& table = s->tables.at(id);
    table.pace = body->value("pace", std::string(type == "solo" ? "" : "relaxed"));
    return okReply(s->snapshot(table, caller, 0));
  }));

  api.on("GET", "/games/tables", signedIn(world, [s](std::string const& caller, RecordedRequest const& request,
                                                     PathParams const&) -> std::optional<Reply> {
    // seedFor runs before the lock is taken, here and in the "mine" route, so that tables it adds
    // for the caller can already appear in this answer.
    s->seedFor(caller);
    auto const hangout = request.param("hangout_id");
    auto const conversation = numberParam(request, "conversation_id");
    if (!hangout && !conversation) return invalid("Name the hangout or the conversation.");
    std::lock_guard lock(s->mutex);
    json tables = json::array();
    for (auto it = s->order.rbegin(); it != s->order.rend(); ++it) {
      // at() throws for an id it does not know, so an id in order needs its entry in tables for as
      // long as it is listed.
      auto const& table = s->tables.at(*it);
      // A finished game stays the venue's table, so its players keep the
      // final board and hear the result; an ended one goes.
      if (table.status == "cancelled") continue;
      auto const& venue = table.venue;
      // When the request names both a hangout and a conversation, the hangout decides and the
      // conversation is ignored.
      bool const here = hangout ? venue.value("hangout_id", std::string()) == *hangout
                                : venue.contains("conversation_id") && venue["conversation_id"] == *conversation;
      if (here) tables.push_back(s->summary(table));
    }
    return okReply({{"tables", tables}});
  }));

  api.on("GET", "/games/tables/mine", signedIn(world, [s](std::string const& caller, RecordedRequest const&,
                                                          PathParams const&) -> std::optional<Reply> {
    s->seedFor(caller);
    std::lock_guard lock(s->mutex);
    json tables = json::array();
    for (auto it = s->order.rbegin(); it != s->order.rend(); ++it) {
      auto const& table = s->tables.at(*it);
      int const seat = State::seatOf(table, caller);
      // Seat 0 means the caller sits nowhere; such a table is still listed if they created it.
      // Unlike the venue's list, this one does not look at the status.
      if (seat == 0 && table.creatorId != caller) continue;
      json row = s->summary(table);
      row["place"] = venueText(table.venue);
      // The seat test matters for a creator without a seat: their 0 would otherwise equal a turnOf
      // of 0 and read as their turn.
      row["your_turn"] = seat != 0 && State::turnOf(table) == seat;
      tables.push_back(std::move(row));
    }
    return okReply({{"tables", tables}});
  }));

  api.on("GET", "/games/tables/{id}", signedIn(world, [s](std::string const& caller, RecordedRequest const& request,
                                                          PathParams const& path) -> std::optional<Reply> {
    auto const since = numberParam(request, "since", 0);
    if (!since) return invalid("since must be a whole number");
    std::lock_guard lock(s->mutex);
    auto const found = s->tables.find(path["id"]);
    if (found == s->tables.end()) return Reply::error(404, "NOT_FOUND", "There is no such table.");
    auto& table = found->second;
    // Counts down the misses set by notFoundFor: after a count of 2, two reads get a 404 and the
    // third gets the snapshot. The table itself stays untouched.
    if (table.notFound > 0) {
      --table.notFound;
      return Reply::error(404, "NOT_FOUND", "There is no such table.");
    }
    return okReply(s->snapshot(table, caller, *since));
  }));

  api.on("POST", "/games/tables/{id}/actions", signedIn(world, [s](std::string const& caller,
                                                                   RecordedRequest const& request,
                                                                   PathParams const& path) -> std::optional<Reply> {
    auto const body = jsonBody(request);
    if (!body || !(*body).contains("action") || !(*body)["action"].is_object()) return invalid("Send an action.");
    auto const clientId = textField(*body, "client_id").value_or("");
    // Without a client_id a resend could not be told from a second action, so the action is
    // refused before the table is looked up.
    if (clientId.empty()) return invalid("Send a client_id.");
    auto const& action = (*body)["action"];
    auto const type = action.value("type", std::string());
    // Declared outside the locked block so that the mutex is released before flush runs and the
    // reply is returned.
    Reply reply;
    {
      std::lock_guard lock(s->mutex);
      auto const found = s->tables.find(path["id"]);
      if (found == s->tables.end()) return Reply::error(404, "NOT_FOUND", "There is no such table.");
      auto& table = found->second;
      // A resend of an action already applied gets the answer it got.
      if (auto const seen = table.answered.find(clientId); seen != table.answered.end()) return okReply(seen->second);
      // Read once, after the resend check, so a resend gets its stored answer and uses up no
      // hang-up. With hangUpAfter unset the connection drops before anything changes and the
      // client_id is not recorded, so the retry is applied as a first attempt.
      bool const hangUp = table.hangUps > 0;
      if (hangUp && !table.hangUpAfter) {
        --table.hangUps;
        Reply dropped;
        dropped.hangUp = true;
        return dropped;
      }
      // Status and turn are noted before the action touches the table, because changed is given
      // the old values beside the new state.
      auto const oldStatus = table.status;
      int const oldTurn = State::turnOf(table);
      std::vector<json> events;
      // Table-wide actions go by the refusal from refuseTableWide alone: this branch asks for
      // neither a seat nor based_on_seq. refuseTableWide also receives the event list that changed
      // and publication use below.
      if (type.rfind("table.", 0) == 0) {
        if (auto const why = s->refuseTableWide(table, caller, action, events))
          return Reply::error(409, "CONFLICT", *why);
        // This action returns early: changed is not called, the client_id is not remembered, and a
        // hang-up due after applying is not used up.
        if (type == "table.here") return okReply(s->publication(table, caller, {}));
      } else {
        int const seat = State::seatOf(table, caller);
        if (seat == 0) return Reply::error(403, "FORBIDDEN", "You have no seat at this table.");
        if (table.status != "active") return Reply::error(409, "CONFLICT", "The game is not running.");
        // A missing or non-integer based_on_seq counts as -1, so a client has to name the state it
        // saw. At sequence 7, an action based on 6 gets the 409 "STALE", which keeps a move from
        // being played on a board the player has not seen.
        auto const based = body->contains("based_on_seq") && (*body)["based_on_seq"].is_number_integer()
                               ? (*body)["based_on_seq"].get<std::int64_t>()
                               : -1;
        if (based != table.seq) return Reply::error(409, "STALE", "The table changed meanwhile. Look again and try once more.");
        auto outcome = table.rules->act(table.game, seat, action);
        if (outcome.refusal) return Reply::error(409, "CONFLICT", *outcome.refusal);
        // The new state is stored only after the refusal check, and the status is settled before
        // changed runs, so changed sees the finished game together with the move that ended it.
        table.game = std::move(outcome.state);
        events = std::move(outcome.events);
        if (table.rules->over(table.game)) table.status = "finished";
      }
      s->changed(table, events, oldStatus, oldTurn);
      auto answer = s->publication(table, caller, events);
      // Refused actions do not get this far, so their client_id can be sent again and is judged
      // anew.
      table.answered[clientId] = answer;
      table.answeredOrder.push_back(clientId);
      // answered and answeredOrder hold the same ids and must shrink together. The 501st id pushes
      // out the oldest, and a resend of that one would then be handled as a new action.
      if (table.answeredOrder.size() > kClientIdsKept) {
        table.answered.erase(table.answeredOrder.front());
        table.answeredOrder.pop_front();
      }
      // The action is applied and its answer stored, but the connection drops. A retry with the
      // same client_id finds the stored answer above and is not applied twice, even if its
      // based_on_seq is out of date by then.
      if (hangUp) {
        --table.hangUps;
        reply.hangUp = true;
      } else {
        reply = okReply(std::move(answer));
      }
    }
    s->flush();
    return reply;
  }));

  api.on("DELETE", "/games/tables/{id}/join", signedIn(world, [s](std::string const& caller, RecordedRequest const&,
                                                                  PathParams const& path) -> std::optional<Reply> {
    return s->step(path["id"], caller, [&](State::Table& table) -> State::Decision {
      int const seat = State::seatOf(table, caller);
      if (seat == 0) return Reply::error(409, "CONFLICT", "You have no seat at this table.");
      // Seats count from 1 while the vector starts at 0, so seat 1 is seats[0]. The name is copied
      // before vacate, which may change the seat's entry.
      auto const who = table.seats[seat - 1].name;
      s->vacate(table, seat);
      return std::vector<json>{{{"type", "seat.left"}, {"text", who + " leaves the table."}, {"cue", ""}, {"token", ""}}};
    });
  }));

  api.on("POST", "/games/tables/{id}/end", signedIn(world, [s](std::string const& caller, RecordedRequest const&,
                                                               PathParams const& path) -> std::optional<Reply> {
    return s->step(path["id"], caller, [&](State::Table& table) -> State::Decision {
      auto const& venue = table.venue;
      // The members hook is asked only for a conversation's table and only when set. Membership of
      // a hangout gives no right to end its tables; that takes a yes from the moderators hook. A
      // solo table is left to its creator.
      bool const member = venue.value("type", "") == "conversation" && s->members && [&] {
        auto const all = s->members(venue);
        return std::find(all.begin(), all.end(), caller) != all.end();
      }();
      bool const moderator = venue.value("type", "") == "hangout" && s->moderates && s->moderates(caller, venue);
      if (caller != table.creatorId && !member && !moderator)
        return Reply::error(403, "FORBIDDEN", "Only the table's host can end this game.");
      // Checked after the permission, so a stranger gets the 403 whether or not the game is over.
      if (table.status == "finished" || table.status == "cancelled")
        return Reply::error(409, "CONFLICT", "The game has already ended.");
      table.status = "cancelled";
      return std::vector<json>{{{"type", "ended"}, {"text", "The game was ended."}, {"cue", "end"}, {"token", ""}}};
    });
  }));
}

GameRoutes::~GameRoutes() {
  {
    // What the hooks reach may go before a last request does.
    std::lock_guard lock(state->mutex);
    state->members = {};
    state->moderates = {};
    // Set under the mutex and before the notify, so that a bot thread between testing the flag and
    // going to sleep cannot miss it.
    state->stopping = true;
  }
  state->botWake.notify_all();
  // Joined after the lock's block has closed; a thread still waiting for the mutex could otherwise
  // not finish, and the join would hang.
  if (state->botThread.joinable()) state->botThread.join();
}

std::string GameRoutes::open(std::string const& creatorId, std::string const& gameKey, json venue, int bots,
                             bool start) {
  return state->openTable(creatorId, gameKey, std::move(venue), bots, start);
}

void GameRoutes::venueMembers(Members members) {
  std::lock_guard lock(state->mutex);
  state->members = std::move(members);
}

void GameRoutes::venueModerators(Moderates moderates) {
  std::lock_guard lock(state->mutex);
  state->moderates = std::move(moderates);
}

void GameRoutes::seedPeople(std::string hangoutId) {
  std::lock_guard lock(state->mutex);
  state->demoHangout = std::move(hangoutId);
}

void GameRoutes::playFor(std::string userId) {
  std::lock_guard lock(state->mutex);
  state->playedFor.insert(std::move(userId));
}

void GameRoutes::botDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(state->mutex);
  state->delay = delay;
}

// Runs f with the mutex held, so f must not call anything that takes it again. An unknown id is
// ignored without a sign, so a fault set for a mistyped table simply does not happen.
template <typename F>
void GameRoutes::State::withTable(std::string const& id, F f) {
  std::lock_guard lock(mutex);
  if (auto const found = tables.find(id); found != tables.end()) f(found->second);
}

void GameRoutes::notFoundFor(std::string const& tableId, int opens) {
  state->withTable(tableId, [&](State::Table& t) { t.notFound = opens; });
}
// Sets the count rather than adding to it: a second call replaces what was left of the first, and
// 0 turns the fault off.
void GameRoutes::hangUpActions(std::string const& tableId, int times, bool afterApplying) {
  state->withTable(tableId, [&](State::Table& t) {
    t.hangUps = times;
    t.hangUpAfter = afterApplying;
  });
}
void GameRoutes::skipPublications(std::string const& tableId, int count) {
  state->withTable(tableId, [&](State::Table& t) { t.skip = count; });
}
void GameRoutes::withoutChannel(std::string const& tableId) {
  state->withTable(tableId, [&](State::Table& t) { t.noChannel = true; });
}
// Unlike the table faults these queue up: two calls make the next two creations fail, each with
// its own status.
void GameRoutes::failCreation(int status, std::string message) {
  std::lock_guard lock(state->mutex);
  state->creationFaults.emplace_back(status, std::move(message));
}

void GameRoutes::bareLaterSnapshots(std::string const& tableId) {
  state->withTable(tableId, [&](State::Table& t) {
    t.bare = true;
    // Counting starts again here, so reads made before this call do not count as the first one.
    t.reads = 0;
  });
}

std::int64_t GameRoutes::seqOf(std::string const& tableId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->tables.find(tableId);
  // An unknown table gives -1, where statusOf gives an empty string; neither call throws.
  return found == state->tables.end() ? -1 : found->second.seq;
}

std::string GameRoutes::statusOf(std::string const& tableId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->tables.find(tableId);
  return found == state->tables.end() ? std::string() : found->second.status;
}

}  // namespace talvoro::localservice
