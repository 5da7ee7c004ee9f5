#include "tools/localservice/local_service.h"

#include <filesystem>
#include <system_error>

#include "tools/localservice/routes_compose.h"
#include "tools/localservice/routes_profiles.h"
#include "tools/localservice/routes_search.h"

#include "tools/localservice/routes_feeds.h"

namespace talvoro::localservice {

namespace {

ApiServer::Options apiOptions(LocalService::Options const& options, MediaServer const& media) {
  ApiServer::Options o;
  o.port = options.apiPort;
  o.people = options.people;
  o.mediaUrl = media.url();
  return o;
}

AuthServer::Options authOptions(LocalService::Options const& options) {
  AuthServer::Options o;
  o.port = options.authPort;
  o.people = options.people;
  return o;
}

RealtimeServer::Options realtimeOptions(LocalService::Options const& options, AuthServer const& auth) {
  RealtimeServer::Options o;
  o.port = options.realtimePort;
  // A connection is its user's: it gets their own channel.
  o.personalChannel = [&auth](std::string const& token) {
    auto const identity = auth.identify(token);
    return identity ? World::channelOf(identity->id) : std::string();
  };
  return o;
}

}  // namespace

LocalService::LocalService(Options options)
    : images(ImageServer::Options{"127.0.0.1", options.imagesPort}),
      api(apiOptions(options, media)),
      auth(authOptions(options)),
      realtime(realtimeOptions(options, auth)),
      uploads(api, storage),
      comments(api, api.world(), {.people = options.people, .mediaUrl = media.url()}) {
  if (!options.demoAudioDir.empty()) {
    std::error_code ignored;
    for (auto const& entry : std::filesystem::directory_iterator(options.demoAudioDir, ignored))
      media.putFile(entry.path().filename().string(), entry.path().string());
  }
  auto& w = world();
  feedRoutes = addFeedRoutes(api, w);
  w.identify([this](std::string const& token) { return auth.identify(token); });
  w.publisher([this](std::string const& userId, nlohmann::json const& event) {
    realtime.publish(World::channelOf(userId), event);
  });
  uploads.onCompleted([this](std::string const& id, std::string const& bytes) { media.put(id, bytes, "audio/ogg"); });
  // An upload's status goes to whoever is signed in: the exchange does not
  // keep who started it.
  uploads.onStatus([this](std::string const& id, std::string const& status) {
    for (auto const& user : world().users())
      world().publish(user, {{"type", "audio.status"}, {"audio_file_id", id}, {"status", status}});
  });

  // The demo person's answers are filed with the user's notifications.
  comments.onNotice([store = notifications](std::string const& userId, nlohmann::json notification) mutable {
    store.add(userId, std::move(notification));
  });

  // The areas of the API, one line each.
  addProfileRoutes(api, world(), images);
  addSearchRoutes(api, world());
  // Before the pondle routes: their GET /bubbles/{id} would take /bubbles/mine.
  addComposeRoutes(api, w, uploads, composeOptionsFor(options.people));
  pondleRoutes = addPondleRoutes(api, w);
  actionRoutes = addActionRoutes(api, w, pondleRoutes);
}

}  // namespace talvoro::localservice
