// What the further pondle actions and the playlist screens ask of the
// service: report reasons and reports, edits and deletes of pondles, and the
// users' playlists with their demo set. Pins are the profile routes'.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

  // Adds the routes, which keep `self` alive.
  static void addTo(ApiServer& api, std::shared_ptr<ActionRoutes> const& self);
  // A new user's demo playlists; call with the world's mutex held.
  void seedUser(std::string const& userId);
  // Another person's pondle in the bubble every new user moderates; with the mutex held.
  void seedBubblePondle();

 private:
  // Edits or deletes a pondle and tells every user of a delete.
  Reply pondleAction(RecordedRequest const& request, std::string const& id, std::string const& caller);
  Reply changePondle(RecordedRequest const& request, std::string const& id, std::string const& caller,
                     std::optional<nlohmann::json>& event);
  void publish(std::optional<nlohmann::json> const& event);
  // The caller's playlists, each saying whether it holds the pondle.
  Reply playlistsHolding(std::string const& id, std::string const& caller);
  // A person's playlists the caller may see.
  Reply playlistsOf(std::string const& owner, std::string const& caller);
  Reply createPlaylist(RecordedRequest const& request, std::string const& caller);
  Reply showPlaylist(std::string const& id, std::string const& caller);
  // A change to a playlist the caller owns, with the request's body.
  using Change = std::function<Reply(PlaylistRecord&, nlohmann::json const& body)>;
  Reply changePlaylist(RecordedRequest const& request, std::string const& id, std::string const& caller, Change change);
  Reply editPlaylist(PlaylistRecord& playlist, nlohmann::json const& body);
  Reply deletePlaylist(PlaylistRecord& playlist);
  Reply addItem(PlaylistRecord& playlist, nlohmann::json const& body);
  Reply reorder(PlaylistRecord& playlist, nlohmann::json const& body);
  Reply removeItem(PlaylistRecord& playlist, std::string const& pondleId);
  static Reply itemCount(PlaylistRecord const& playlist);
  PlaylistRecord* find(std::string const& id);
  std::string newId() { return "pl" + std::to_string(next++); }

  World& world;
  std::shared_ptr<PondleRoutes> roles;
  // Guarded by the world's mutex: the routes read pondles and profiles too.
  std::vector<PlaylistRecord> lists;
  int next = 1;
};

// Adds the routes.
std::shared_ptr<ActionRoutes> addActionRoutes(ApiServer& api, World& world, std::shared_ptr<PondleRoutes> roles);
// The demo set: another person's playlists and pondle in a bubble, and the
// playlists each new user meets.
void seedDemoActions(std::shared_ptr<ActionRoutes> const& routes, World& world);

}  // namespace talvoro::localservice
