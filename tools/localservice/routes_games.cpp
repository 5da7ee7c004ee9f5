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

namespace talvoro::localservice {

using nlohmann::json;

namespace {

constexpr std::size_t kRecentKept = 50;
constexpr std::size_t kClientIdsKept = 500;

struct SeatHolder {
  std::string userId;  // empty for a bot
  std::string name;
  bool away = false;
  bool bot() const { return userId.empty(); }
};

struct Table {
  std::string id;
  GameRules const* rules = nullptr;
  json venue;
  std::string pace;
  std::string creatorId;
  std::string creatorName;
  std::string status = "lobby";  // lobby, active, finished, cancelled
  std::vector<SeatHolder> seats;
  json game;  // the rules' state once started
  std::int64_t seq = 0;
  std::deque<std::pair<std::int64_t, json>> recent;
  std::map<std::string, json> answered;  // client id -> the answer it got
  std::deque<std::string> answeredOrder;
  std::uint32_t seed = 1;
  // Faults scripted by tests.
  int notFound = 0;
  int hangUps = 0;
  bool hangUpAfter = false;
  int skip = 0;
  bool noChannel = false;
  bool bare = false;
  int reads = 0;
};

std::string venueText(json const& venue) {
  auto const type = venue.value("type", std::string());
  if (type == "hangout") return "A hangout";
  if (type == "conversation") return "A conversation";
  return "Solo";
}

}  // namespace

struct GameRoutes::State {
  World& world;
  Publish publish;
  std::vector<std::unique_ptr<GameRules>> games;
  mutable std::mutex mutex;
  std::map<std::string, Table> tables;
  std::vector<std::string> order;  // table ids, oldest first
  int nextTable = 1;
  Members members;
  Moderates moderates;
  std::chrono::milliseconds delay{800};
  std::deque<std::pair<int, std::string>> creationFaults;
  // People mode's demo tables: the hangout of the shared lobby table (empty:
  // no seeding), the users seeded already, and whether the lobby is open.
  std::string demoHangout;
  std::set<std::string> seeded;
  bool lobbyOpened = false;
  // Demo people the service plays for: their seats move as a bot's do, and
  // their lobby tables begin once enough players sit down.
  std::set<std::string> playedFor;
  // The bots' worker: tables whose turn is a bot's, and when it moves.
  std::deque<std::pair<std::string, std::chrono::steady_clock::time_point>> botQueue;
  std::condition_variable botWake;
  bool stopping = false;
  std::thread botThread;

  // What the state changes send once the lock is let go, kept in the order
  // the changes were made: a table's publications leave in sequence order
  // though a request's thread and the bots' worker both change it.
  struct Outbox {
    std::vector<std::pair<std::string, json>> channel;  // channel, data
    std::vector<std::pair<std::string, json>> personal;  // user, event
  };
  Outbox pending;
  std::mutex sending;  // held while a flush sends; taken before `mutex`

  State(World& w, Publish p) : world(w), publish(std::move(p)) {
    games.push_back(raceRules());
    games.push_back(cardRules());
    games.push_back(puzzleRules());
  }

  GameRules const* rulesFor(std::string const& key) const {
    for (auto const& game : games)
      if (game->key() == key) return game.get();
    return nullptr;
  }

  std::string nameOf(std::string const& userId) {
    std::lock_guard lock(world.mutex);
    if (auto const* profile = world.profile(userId)) {
      for (auto const* key : {"full_name", "display_name", "username"})
        if (auto const it = profile->find(key); it != profile->end() && it->is_string() && !it->get<std::string>().empty())
          return it->get<std::string>();
    }
    return "Player";
  }

  static int seatOf(Table const& table, std::string const& userId) {
    for (std::size_t i = 0; i < table.seats.size(); ++i)
      if (!userId.empty() && table.seats[i].userId == userId) return static_cast<int>(i) + 1;
    return 0;
  }

  bool playsSeat(SeatHolder const& holder) const { return holder.bot() || playedFor.contains(holder.userId); }

  static int turnOf(Table const& table) {
    return table.status == "active" && !table.game.is_null() ? table.rules->turn(table.game) : 0;
  }

  json summary(Table const& table) const {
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

  json view(Table const& table, std::string const& userId) const {
    int const seat = seatOf(table, userId);
    int const turn = turnOf(table);
    json view = table.game.is_null() ? json{{"phase", "lobby"}, {"zones", json::array()}, {"actions", json::array()}}
                                     : table.rules->render(table.game, table.status == "active" ? seat : 0);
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
      if (userId == table.creatorId && static_cast<int>(table.seats.size()) >= table.rules->minSeats())
        actions.push_back({{"id", "table.start"}, {"label", "Start the game"}, {"kind", "button"}});
      view["prompt"] = {{"key", "lobby"},
                        {"text", "Waiting for players: " + std::to_string(table.seats.size()) + " of " +
                                     std::to_string(table.rules->maxSeats()) + " seats taken."}};
    } else if (seat != 0 && table.status == "active") {
      json aside = json::array();
      aside.push_back(table.seats[seat - 1].away ? json{{"id", "table.back"}, {"label", "I'm back"}, {"kind", "button"}}
                                                 : json{{"id", "table.away"}, {"label", "Step away"}, {"kind", "button"}});
      view["aside"] = std::move(aside);
    }
    if (table.status == "cancelled") view["prompt"] = {{"key", "ended"}, {"text", "The game was ended."}};
    view["attribution"] = "Rules of " + table.rules->name() + " by the local service";
    return view;
  }

  json recentSince(Table const& table, std::int64_t since) const {
    json recent = json::array();
    for (auto const& [seq, event] : table.recent) {
      if (seq <= since) continue;
      json entry = event;
      entry["seq"] = seq;
      recent.push_back(std::move(entry));
    }
    return recent;
  }

  json snapshot(Table& table, std::string const& userId, std::int64_t since) {
    ++table.reads;
    int const seat = seatOf(table, userId);
    json out = {{"table", summary(table)},
                {"seq", table.seq},
                {"view", view(table, userId)},
                {"recent", recentSince(table, since)}};
    if (!table.noChannel) out["channel"] = channelOf(table.id, userId);
    if (seat != 0) out["my_seat"] = {{"seat", seat}};
    if (!table.bare || table.reads == 1) {
      out["layout"] = table.rules->layout();
      out["sounds"] = table.rules->sounds();
    }
    return out;
  }

  json publication(Table const& table, std::string const& userId, std::vector<json> const& events) const {
    return {{"type", realtime::events::gameView}, {"table_id", table.id}, {"seq", table.seq}, {"view", view(table, userId)},
            {"events", events}};
  }

  std::vector<std::string> viewers(Table const& table) const {
    std::set<std::string> users;
    for (auto const& holder : table.seats)
      if (!holder.bot()) users.insert(holder.userId);
    users.insert(table.creatorId);
    if (members)
      for (auto const& user : members(table.venue)) users.insert(user);
    return {users.begin(), users.end()};
  }

  // One step of the table: a new sequence number, its events kept, each
  // viewer's own view on their channel, the turn's owner told, the venue
  // told of a new status, and a bot queued when the turn is a bot's.
  void changed(Table& table, std::vector<json> const& events, std::string const& oldStatus, int oldTurn) {
    auto& out = pending;
    ++table.seq;
    for (auto const& event : events) table.recent.emplace_back(table.seq, event);
    while (table.recent.size() > kRecentKept) table.recent.pop_front();
    if (table.skip > 0) {
      --table.skip;
    } else {
      for (auto const& user : viewers(table))
        out.channel.emplace_back(channelOf(table.id, user), publication(table, user, events));
    }
    int const turn = turnOf(table);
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
    if (turn != 0 && playsSeat(table.seats[turn - 1])) {
      botQueue.emplace_back(table.id, std::chrono::steady_clock::now() + delay);
      botWake.notify_all();
    }
  }

  // Sends what the changes so far left, with `mutex` not held.
  void flush() {
    std::lock_guard order(sending);
    Outbox out;
    {
      std::lock_guard lock(mutex);
      out = std::exchange(pending, {});
    }
    for (auto const& [channel, data] : out.channel) publish(channel, data);
    for (auto const& [user, event] : out.personal) world.publish(user, event);
  }

  void begin(Table& table) {
    std::vector<std::string> names;
    for (auto const& holder : table.seats) names.push_back(holder.name);
    table.game = table.rules->start(names, table.seed);
    table.status = "active";
  }

  std::optional<std::string> refuseTableWide(Table& table, std::string const& caller, json const& action,
                                             std::vector<json>& events) {
    auto const type = action.value("type", std::string());
    int const seat = seatOf(table, caller);
    auto const who = nameOf(caller);
    if (type == "table.here") return std::nullopt;
    if (type == "table.start") {
      if (caller != table.creatorId) return "Only the table's host can start the game.";
      if (table.status != "lobby") return "The game has already started.";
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
      auto const n = action.value("seat", 0);
      if (n < 1 || n > static_cast<int>(table.seats.size())) return "There is no such seat.";
      if (table.seats[n - 1].userId == table.creatorId) return "You can't remove your own seat.";
      auto const gone = table.seats[n - 1].name;
      vacate(table, n);
      events.push_back({{"type", "seat.left"}, {"text", gone + " leaves the table."}, {"cue", ""}, {"token", ""}});
      return std::nullopt;
    }
    return "That is not a move at this table.";
  }

  // In the lobby the seat goes; in a game a bot takes it.
  void vacate(Table& table, int seat) {
    if (table.status == "lobby") {
      table.seats.erase(table.seats.begin() + (seat - 1));
    } else {
      table.seats[seat - 1] = {"", "Steady bot " + std::to_string(seat), false};
    }
  }

  std::string openTable(std::string const& creatorId, std::string const& gameKey, json venue, int bots,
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
      table.seed = static_cast<std::uint32_t>(nextTable * 7919);
      table.seats.push_back({creatorId, creatorName, false});
      for (int i = 0; i < bots && static_cast<int>(table.seats.size()) < game->maxSeats(); ++i)
        table.seats.push_back({"", "Steady bot " + std::to_string(i + 1), false});
      if (start && static_cast<int>(table.seats.size()) >= game->minSeats()) begin(table);
      auto& placed = tables.emplace(id, std::move(table)).first->second;
      order.push_back(id);
      changed(placed, {}, "", 0);
    }
    flush();
    return id;
  }

  template <typename F>
  void withTable(std::string const& id, F f);

  // One change of a table by `caller`: the decision refuses with a reply or
  // gives the change's events; the caller's view is the answer.
  using Decision = std::variant<Reply, std::vector<json>>;
  Reply step(std::string const& id, std::string const& caller, std::function<Decision(Table&)> const& decide) {
    json answer;
    {
      std::lock_guard lock(mutex);
      auto const found = tables.find(id);
      if (found == tables.end()) return Reply::error(404, "NOT_FOUND", "There is no such table.");
      auto& table = found->second;
      auto const oldStatus = table.status;
      int const oldTurn = turnOf(table);
      auto decision = decide(table);
      if (auto const* refusal = std::get_if<Reply>(&decision)) return *refusal;
      changed(table, std::get<std::vector<json>>(decision), oldStatus, oldTurn);
      answer = publication(table, caller, {});
    }
    flush();
    return okReply(std::move(answer));
  }

  // The demo tables, the first time a user comes to the games.
  void seedFor(std::string const& userId) {
    std::string host;
    bool lobby = false;
    {
      std::lock_guard lock(mutex);
      if (demoHangout.empty() || !seeded.insert(userId).second) return;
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
        playedFor.insert(host);
      }
      openTable(host, "cards", {{"type", "hangout"}, {"hangout_id", demoHangout}}, 0, false);
    }
    // Seat 1 begins: the race waits on the user.
    openTable(userId, "race", {{"type", "solo"}}, 1, true);
  }

  void botLoop() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      if (botQueue.empty()) {
        botWake.wait(lock);
        continue;
      }
      auto const due = botQueue.front().second;
      if (std::chrono::steady_clock::now() < due) {
        botWake.wait_until(lock, due);
        continue;
      }
      auto const id = botQueue.front().first;
      botQueue.pop_front();
      auto const found = tables.find(id);
      if (found == tables.end()) continue;
      auto& table = found->second;
      int const turn = turnOf(table);
      if (turn == 0 || !playsSeat(table.seats[turn - 1])) continue;
      auto const outcome = table.rules->act(table.game, turn, table.rules->botAction(table.game, turn));
      if (outcome.refusal) continue;
      auto const oldStatus = table.status;
      table.game = outcome.state;
      if (table.rules->over(table.game)) table.status = "finished";
      changed(table, outcome.events, oldStatus, turn);
      lock.unlock();
      flush();
      lock.lock();
    }
  }
};

std::string GameRoutes::channelOf(std::string const& tableId, std::string const& userId) {
  return "game:" + tableId + "#" + userId;
}

bool GameRoutes::mayFollow(std::string const& userId, std::string const& channel) {
  if (channel.rfind("game:", 0) != 0) return true;
  auto const mark = channel.rfind('#');
  return mark != std::string::npos && !userId.empty() && channel.substr(mark + 1) == userId;
}

GameRoutes::GameRoutes(ApiServer& api, World& world, Publish publish)
    : state(std::make_shared<State>(world, std::move(publish))) {
  // The handlers hold the state: the API server may answer a last request
  // while this goes.
  auto s = state;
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
    auto const key = textField(*body, "game_key").value_or("");
    auto const* game = s->rulesFor(key);
    if (!game) return invalid("There is no such game.");
    auto const venue = body->value("venue", json::object());
    auto const type = venue.is_object() ? venue.value("type", std::string()) : std::string();
    if (type == "hangout" && !textField(venue, "hangout_id")) return invalid("A hangout table needs the hangout.");
    if (type == "conversation" && !(venue.contains("conversation_id") && venue["conversation_id"].is_number_integer()))
      return invalid("A conversation table needs the conversation.");
    if (type != "hangout" && type != "conversation" && type != "solo") return invalid("Choose where the table is.");
    auto const bots = body->contains("bots") && (*body)["bots"].is_array() ? static_cast<int>((*body)["bots"].size()) : 0;
    if (bots > game->maxSeats() - 1) return invalid("At most " + std::to_string(game->maxSeats() - 1) + " bots fit.");
    if (type == "solo" && bots + 1 < game->minSeats()) return invalid("Add a bot to play alone.");
    json venueRecord = {{"type", type}};
    if (type == "hangout") venueRecord["hangout_id"] = venue["hangout_id"];
    if (type == "conversation") venueRecord["conversation_id"] = venue["conversation_id"];
    auto const id = s->openTable(caller, key, venueRecord, bots, type == "solo");
    std::lock_guard lock(s->mutex);
    auto& table = s->tables.at(id);
    table.pace = body->value("pace", std::string(type == "solo" ? "" : "relaxed"));
    return okReply(s->snapshot(table, caller, 0));
  }));

  api.on("GET", "/games/tables", signedIn(world, [s](std::string const& caller, RecordedRequest const& request,
                                                     PathParams const&) -> std::optional<Reply> {
    s->seedFor(caller);
    auto const hangout = request.param("hangout_id");
    auto const conversation = numberParam(request, "conversation_id");
    if (!hangout && !conversation) return invalid("Name the hangout or the conversation.");
    std::lock_guard lock(s->mutex);
    json tables = json::array();
    for (auto it = s->order.rbegin(); it != s->order.rend(); ++it) {
      auto const& table = s->tables.at(*it);
      // A finished game stays the venue's table, so its players keep the
      // final board and hear the result; an ended one goes.
      if (table.status == "cancelled") continue;
      auto const& venue = table.venue;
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
      if (seat == 0 && table.creatorId != caller) continue;
      json row = s->summary(table);
      row["place"] = venueText(table.venue);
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
    if (clientId.empty()) return invalid("Send a client_id.");
    auto const& action = (*body)["action"];
    auto const type = action.value("type", std::string());
    Reply reply;
    {
      std::lock_guard lock(s->mutex);
      auto const found = s->tables.find(path["id"]);
      if (found == s->tables.end()) return Reply::error(404, "NOT_FOUND", "There is no such table.");
      auto& table = found->second;
      // A resend of an action already applied gets the answer it got.
      if (auto const seen = table.answered.find(clientId); seen != table.answered.end()) return okReply(seen->second);
      bool const hangUp = table.hangUps > 0;
      if (hangUp && !table.hangUpAfter) {
        --table.hangUps;
        Reply dropped;
        dropped.hangUp = true;
        return dropped;
      }
      auto const oldStatus = table.status;
      int const oldTurn = State::turnOf(table);
      std::vector<json> events;
      if (type.rfind("table.", 0) == 0) {
        if (auto const why = s->refuseTableWide(table, caller, action, events))
          return Reply::error(409, "CONFLICT", *why);
        if (type == "table.here") return okReply(s->publication(table, caller, {}));
      } else {
        int const seat = State::seatOf(table, caller);
        if (seat == 0) return Reply::error(403, "FORBIDDEN", "You have no seat at this table.");
        if (table.status != "active") return Reply::error(409, "CONFLICT", "The game is not running.");
        auto const based = body->contains("based_on_seq") && (*body)["based_on_seq"].is_number_integer()
                               ? (*body)["based_on_seq"].get<std::int64_t>()
                               : -1;
        if (based != table.seq) return Reply::error(409, "STALE", "The table changed meanwhile. Look again and try once more.");
        auto outcome = table.rules->act(table.game, seat, action);
        if (outcome.refusal) return Reply::error(409, "CONFLICT", *outcome.refusal);
        table.game = std::move(outcome.state);
        events = std::move(outcome.events);
        if (table.rules->over(table.game)) table.status = "finished";
      }
      s->changed(table, events, oldStatus, oldTurn);
      auto answer = s->publication(table, caller, events);
      table.answered[clientId] = answer;
      table.answeredOrder.push_back(clientId);
      if (table.answeredOrder.size() > kClientIdsKept) {
        table.answered.erase(table.answeredOrder.front());
        table.answeredOrder.pop_front();
      }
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
    return s->step(path["id"], caller, [&](Table& table) -> State::Decision {
      int const seat = State::seatOf(table, caller);
      if (seat == 0) return Reply::error(409, "CONFLICT", "You have no seat at this table.");
      auto const who = table.seats[seat - 1].name;
      s->vacate(table, seat);
      return std::vector<json>{{{"type", "seat.left"}, {"text", who + " leaves the table."}, {"cue", ""}, {"token", ""}}};
    });
  }));

  api.on("POST", "/games/tables/{id}/end", signedIn(world, [s](std::string const& caller, RecordedRequest const&,
                                                               PathParams const& path) -> std::optional<Reply> {
    return s->step(path["id"], caller, [&](Table& table) -> State::Decision {
      auto const& venue = table.venue;
      bool const member = venue.value("type", "") == "conversation" && s->members && [&] {
        auto const all = s->members(venue);
        return std::find(all.begin(), all.end(), caller) != all.end();
      }();
      bool const moderator = venue.value("type", "") == "hangout" && s->moderates && s->moderates(caller, venue);
      if (caller != table.creatorId && !member && !moderator)
        return Reply::error(403, "FORBIDDEN", "Only the table's host can end this game.");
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
    state->stopping = true;
  }
  state->botWake.notify_all();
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

template <typename F>
void GameRoutes::State::withTable(std::string const& id, F f) {
  std::lock_guard lock(mutex);
  if (auto const found = tables.find(id); found != tables.end()) f(found->second);
}

void GameRoutes::notFoundFor(std::string const& tableId, int opens) {
  state->withTable(tableId, [&](Table& t) { t.notFound = opens; });
}
void GameRoutes::hangUpActions(std::string const& tableId, int times, bool afterApplying) {
  state->withTable(tableId, [&](Table& t) {
    t.hangUps = times;
    t.hangUpAfter = afterApplying;
  });
}
void GameRoutes::skipPublications(std::string const& tableId, int count) {
  state->withTable(tableId, [&](Table& t) { t.skip = count; });
}
void GameRoutes::withoutChannel(std::string const& tableId) {
  state->withTable(tableId, [&](Table& t) { t.noChannel = true; });
}
void GameRoutes::failCreation(int status, std::string message) {
  std::lock_guard lock(state->mutex);
  state->creationFaults.emplace_back(status, std::move(message));
}

void GameRoutes::bareLaterSnapshots(std::string const& tableId) {
  state->withTable(tableId, [&](Table& t) {
    t.bare = true;
    t.reads = 0;
  });
}

std::int64_t GameRoutes::seqOf(std::string const& tableId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->tables.find(tableId);
  return found == state->tables.end() ? -1 : found->second.seq;
}

std::string GameRoutes::statusOf(std::string const& tableId) const {
  std::lock_guard lock(state->mutex);
  auto const found = state->tables.find(tableId);
  return found == state->tables.end() ? std::string() : found->second.status;
}

}  // namespace talvoro::localservice
