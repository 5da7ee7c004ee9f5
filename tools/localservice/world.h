// The records every part of the local API shares (people, pondles, bubbles,
// zones), who is asking, and how an event reaches a user. Each area of the
// API keeps its own per-user state in its own file, keyed by the caller's id,
// and seeds it through onNewUser.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/localservice/records.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

// A file of the media host's demo audio and how long it plays.
struct DemoAudio {
  std::string name;
  int seconds = 0;
};

// The signed-in user a bearer token stands for.
struct Identity {
  std::string id;
  std::string email;
};

class World {
 public:
  World() = default;
  World(World const&) = delete;
  World& operator=(World const&) = delete;

  // Guards the records below. Routes hold it while they read or change them;
  // caller() and publish() must be called without it.
  std::mutex mutex;
  nlohmann::json profiles = nlohmann::json::array();  // profile records, "id" first
  nlohmann::json pondles = nlohmann::json::array();   // newest first, "public_id"
  nlohmann::json bubbles = nlohmann::json::array();   // "id", "name", "slug"
  nlohmann::json zones = nlohmann::json::array();     // "slug", "name", "can_post"

  // The media host's demo files (people mode); every pondle without audio of
  // its own plays one of them. Set before the areas seed their pondles.
  std::vector<DemoAudio> demoAudio;

  // The demo file a pondle plays, the same for an id on every run; null
  // without demo audio.
  DemoAudio const* demoAudioFor(std::string const& publicId) const;
  // Gives a pondle record its demo file's length, so its row says how long
  // it plays; a listening position stays inside it. Call with `mutex` held.
  void fitDemoAudio(nlohmann::json& pondle) const;

  // The record with that id, or null; call with `mutex` held.
  nlohmann::json* profile(std::string const& id);
  nlohmann::json* pondle(std::string const& publicId);
  nlohmann::json* bubble(std::string const& id);

  // How bearer tokens are read; without one no request has a caller.
  void identify(std::function<std::optional<Identity>(std::string const& accessToken)> lookup);
  // The user the request's "Authorization: Bearer" token stands for. A user
  // seen for the first time gets a profile (named after the address) and
  // every onNewUser seed runs for them, in the order they were added.
  std::optional<std::string> caller(RecordedRequest const& request);
  // The same caller with the address they signed in with.
  std::optional<Identity> identity(RecordedRequest const& request);
  // Drops a deleted user's profile; a request with their id makes no one.
  void forget(std::string const& userId);
  // `seed(userId)` runs once per new user with `mutex` held.
  void onNewUser(std::function<void(std::string const& userId)> seed);
  // The users seen so far, in order.
  std::vector<std::string> users();

  // Sends `event` on the user's own realtime channel.
  void publisher(std::function<void(std::string const& userId, nlohmann::json const& event)> send);
  void publish(std::string const& userId, nlohmann::json const& event);
  // Sends `event` to every user seen so far.
  void publishToAll(nlohmann::json const& event);
  // The channel of a user's own events.
  static std::string channelOf(std::string const& userId) { return "personal:" + userId; }

 private:
  std::mutex hooksMutex;  // guards the functions and `known`; never held with `mutex` taken after it
  std::function<std::optional<Identity>(std::string const&)> lookup;
  std::vector<std::function<void(std::string const&)>> seeds;
  std::function<void(std::string const&, nlohmann::json const&)> send;
  std::vector<std::string> known;
};


}  // namespace talvoro::localservice
