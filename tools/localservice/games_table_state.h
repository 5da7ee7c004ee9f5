// The games host's tables as its sources share them: each table with its
// seats and scripted faults, and the state the routes, the bots' worker and
// the public calls of GameRoutes work on. Only the games sources include it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/games_rules.h"
#include "tools/localservice/routes_games.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

namespace gametable {

struct SeatHolder {
  std::string userId;  // empty for a bot
  std::string name;
  bool away = false;
  bool bot() const { return userId.empty(); }
};

struct Table {
  std::string id;
  GameRules const* rules = nullptr;
  nlohmann::json venue;
  std::string pace;
  std::string creatorId;
  std::string creatorName;
  std::string status = "lobby";  // lobby, active, finished, cancelled
  std::vector<SeatHolder> seats;
  nlohmann::json game;  // the rules' state once started
  std::int64_t seq = 0;
  std::deque<std::pair<std::int64_t, nlohmann::json>> recent;
  std::map<std::string, nlohmann::json> answered;  // client id -> the answer it got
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

}  // namespace gametable

struct GameRoutes::State {
  using json = nlohmann::json;
  using SeatHolder = gametable::SeatHolder;
  using Table = gametable::Table;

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

  GameRules const* rulesFor(std::string const& key) const;
  std::string nameOf(std::string const& userId);

  // What each viewer sees of a table.
  static int seatOf(Table const& table, std::string const& userId);
  bool playsSeat(SeatHolder const& holder) const;
  static int turnOf(Table const& table);
  json summary(Table const& table) const;
  json view(Table const& table, std::string const& userId) const;
  json recentSince(Table const& table, std::int64_t since) const;
  json snapshot(Table& table, std::string const& userId, std::int64_t since);
  json publication(Table const& table, std::string const& userId, std::vector<json> const& events) const;
  std::vector<std::string> viewers(Table const& table) const;

  // One step of the table: a new sequence number, its events kept, each
  // viewer's own view on their channel, the turn's owner told, the venue
  // told of a new status, and a bot queued when the turn is a bot's.
  void changed(Table& table, std::vector<json> const& events, std::string const& oldStatus, int oldTurn);
  // Sends what the changes so far left, with `mutex` not held.
  void flush();
  void begin(Table& table);
  std::optional<std::string> refuseTableWide(Table& table, std::string const& caller, json const& action,
                                             std::vector<json>& events);
  // In the lobby the seat goes; in a game a bot takes it.
  void vacate(Table& table, int seat);
  std::string openTable(std::string const& creatorId, std::string const& gameKey, json venue, int bots, bool start);

  template <typename F>
  void withTable(std::string const& id, F f);

  // One change of a table by `caller`: the decision refuses with a reply or
  // gives the change's events; the caller's view is the answer.
  using Decision = std::variant<Reply, std::vector<json>>;
  Reply step(std::string const& id, std::string const& caller, std::function<Decision(Table&)> const& decide);

  // The demo tables, the first time a user comes to the games.
  void seedFor(std::string const& userId);
  void botLoop();
};

}  // namespace talvoro::localservice
