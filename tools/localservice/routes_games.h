// The games host: the catalogue, tables at a hangout, a conversation or
// alone with bots, each rendered for the user who asks (their own cards
// only), their life from the lobby to the end, bots that play legal moves,
// and the realtime messages: each viewer's own table channel, "game.table"
// to the venue and "game.turn" to the user whose turn it becomes. Tests
// script its faults.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class GameRoutes {
 public:
  // Sends a message on a realtime channel.
  using Publish = std::function<void(std::string const& channel, nlohmann::json const& data)>;

  GameRoutes(ApiServer& api, World& world, Publish publish);
  ~GameRoutes();
  GameRoutes(GameRoutes const&) = delete;
  GameRoutes& operator=(GameRoutes const&) = delete;

  // The channel only `userId` may follow for the table.
  static std::string channelOf(std::string const& tableId, std::string const& userId);
  // Whether the user may subscribe the channel: a table channel is its
  // viewer's alone; other channels are not the host's to judge (true).
  static bool mayFollow(std::string const& userId, std::string const& channel);

  // Who hears a venue's "game.table" and may end its tables besides the
  // creator: its members, and for a hangout its moderators. Unset: nobody
  // beyond the table's own players.
  using Members = std::function<std::vector<std::string>(nlohmann::json const& venue)>;
  void venueMembers(Members members);
  using Moderates = std::function<bool(std::string const& userId, nlohmann::json const& venue)>;
  void venueModerators(Moderates moderates);

  // People mode: each user's first visit to the games finds a race against
  // a bot waiting on them, and a lobby table a demo person opened in the
  // hangout `hangoutId`.
  void seedPeople(std::string hangoutId);

  // People mode: the service plays the seats of the demo person `userId` as
  // it plays a bot's, and begins a lobby table they opened as soon as enough
  // players have sat down.
  void playFor(std::string userId);

  // How long a bot thinks before it moves (default 800 ms).
  void botDelay(std::chrono::milliseconds delay);

  // Opens a table as `creatorId` would by POST /games/tables; its public id.
  // `start`: a table with bots begins at once.
  std::string open(std::string const& creatorId, std::string const& gameKey, nlohmann::json venue, int bots,
                   bool start);

  // Faults, each for the table named.
  void notFoundFor(std::string const& tableId, int opens);  // 404 for the next reads
  void hangUpActions(std::string const& tableId, int times, bool afterApplying);
  void skipPublications(std::string const& tableId, int count);  // the next ones go unsent
  void withoutChannel(std::string const& tableId);
  void bareLaterSnapshots(std::string const& tableId);  // no layout or sounds after the first
  // The next table creation is answered with this status and message.
  void failCreation(int status, std::string message);

  // The table's sequence number, for tests.
  std::int64_t seqOf(std::string const& tableId) const;
  std::string statusOf(std::string const& tableId) const;

  struct State;

 private:
  std::shared_ptr<State> state;
};

}  // namespace talvoro::localservice
