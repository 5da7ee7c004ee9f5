// What the further pondle actions and the playlist screens ask of the
// service: report reasons and reports, edits and deletes of pondles, and the
// users' playlists with their demo set. Pins are the profile routes'.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_pondle.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

struct PlaylistRecord {
  std::string id;
  std::string owner;
  std::string name;
  std::optional<std::string> description;
  std::string visibility;
  std::vector<std::string> items;  // pondle public ids in order
};

class ActionRoutes {
 public:
  // `roles` answers who manages a bubble (owners and moderators may delete
  // its pondles).
  ActionRoutes(World& world, std::shared_ptr<PondleRoutes> roles);

  // Adds a playlist and returns its id ("pl1", "pl2", ...).
  std::string addPlaylist(std::string owner, std::string name, std::string visibility,
                          std::vector<std::string> items = {}, std::optional<std::string> description = {});
  // The stored playlist, when it still exists.
  std::optional<PlaylistRecord> playlist(std::string const& id);

  std::optional<Reply> answer(RecordedRequest const& request);
  // A new user's demo playlists, in people mode; call with the world's mutex held.
  void seedUser(std::string const& userId);
  // Another person's pondle in the bubble every new user moderates; with the mutex held.
  void seedBubblePondle();

 private:
  std::optional<Reply> pondles(RecordedRequest const& request, std::vector<std::string> const& seg,
                               std::string const& caller, std::optional<nlohmann::json>& event);
  std::optional<Reply> playlists(RecordedRequest const& request, std::vector<std::string> const& seg,
                                 std::string const& caller);
  PlaylistRecord* find(std::string const& id);
  std::string newId() { return "pl" + std::to_string(next++); }

  World& world;
  std::shared_ptr<PondleRoutes> roles;
  // Guarded by the world's mutex: the routes read pondles and profiles too.
  std::vector<PlaylistRecord> lists;
  int next = 1;
};

// Adds the routes (and, in people mode, the demo set each new user meets).
std::shared_ptr<ActionRoutes> addActionRoutes(ApiServer& api, World& world, std::shared_ptr<PondleRoutes> roles);

}  // namespace talvoro::localservice
