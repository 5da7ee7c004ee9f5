#include "tools/localservice/local_service.h"

#include "realtime/event_types.h"
#include "tools/localservice/routes_audio.h"
#include "tools/localservice/routes_compose.h"
#include "tools/localservice/routes_profiles.h"
#include "tools/localservice/routes_window.h"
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
  // A game table's channel carries one viewer's hidden cards: theirs alone.
  o.channelCheck = [&auth](std::string const& token, std::string const& channel) {
    auto const identity = auth.identify(token);
    return GameRoutes::mayFollow(identity ? identity->id : std::string(), channel);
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
  auto& w = world();
  // Demo audio before any area seeds its pondles: every pondle shown plays.
  std::string const audioFolder =
      !options.demoAudioDir.empty() ? options.demoAudioDir : options.people ? TALVORO_DEMO_AUDIO_DIR : "";
  if (!audioFolder.empty()) {
    auto files = loadDemoAudio(audioFolder, media);
    std::lock_guard lock(w.mutex);
    w.demoAudio = std::move(files);
  }
  api.on("GET", "/pondles/{id}/audio", [this](RecordedRequest const&, PathParams const& path) {
    return answerPondleAudio(path["id"], world(), media);
  });
  feedRoutes = addFeedRoutes(api, w);
  w.identify([this](std::string const& token) { return auth.identify(token); });
  w.publisher([this](std::string const& userId, nlohmann::json const& event) {
    realtime.publish(World::channelOf(userId), event);
  });
  uploads.onCompleted([this](std::string const& id, std::string const& bytes) { media.put(id, bytes, "audio/ogg"); });
  // An upload's status goes to whoever is signed in: the exchange does not
  // keep who started it.
  uploads.onStatus([this](std::string const& id, std::string const& status) {
    world().publishToAll({{"type", realtime::events::audioStatus}, {"audio_file_id", id}, {"status", status}});
  });

  // The demo person's answers are filed with the user's notifications.
  comments.onNotice([store = notifications](std::string const& userId, nlohmann::json notification) mutable {
    store.add(userId, std::move(notification));
  });

  // The areas of the API, one line each.
  hangouts = std::make_shared<HangoutRoutes>(w);
  rooms = std::make_unique<RoomHost>(RoomHost::Options{
      "127.0.0.1", 0, [registry = hangouts](std::string const& token) { return registry->check(token); },
      [registry = hangouts](std::string const& hangout, std::string const& identity,
                            std::vector<std::string> const& present) { registry->entered(hangout, identity, present); }});
  hangouts->attach(*rooms);
  hangouts->announceTo([this](nlohmann::json const& event) { realtime.publish("feed:public", event); });
  addHangoutRoutes(api, w, hangouts);
  profileRoutes = addProfileRoutes(api, world(), images);
  addSearchRoutes(api, world());
  bubbleRoutes = addBubbleRoutes(api, w);
  bubbleRoutes->seedNewUsers(options.people);
  pondleRoutes = addPondleRoutes(api, w, bubbleRoutes);
  actionRoutes = addActionRoutes(api, w, pondleRoutes);
  games = std::make_unique<GameRoutes>(
      api, w, [this](std::string const& channel, nlohmann::json const& data) { realtime.publish(channel, data); });
  if (options.people) games->seedPeople("demo-lounge");
  // A venue's members hear of its tables and may end them: a conversation's
  // members, a hangout's people in its room; a hangout's owner moderates.
  games->venueMembers([this, registry = hangouts](nlohmann::json const& venue) -> std::vector<std::string> {
    if (venue.value("type", "") == "conversation" && venue.contains("conversation_id") &&
        venue["conversation_id"].is_number_integer())
      return conversations ? conversations->membersOf(venue["conversation_id"].get<std::int64_t>())
                           : std::vector<std::string>();
    if (venue.value("type", "") == "hangout") return registry->membersOf(venue.value("hangout_id", ""));
    return {};
  });
  games->venueModerators([registry = hangouts](std::string const& userId, nlohmann::json const& venue) {
    return registry->owns(userId, venue.value("hangout_id", ""));
  });
  // The demo set before the places to post: a place made by either keeps
  // the demo set's name.
  conversations = std::make_unique<ConversationRoutes>(
      api, w, media, ConversationRoutes::Options{.people = options.people, .images = &images, .clock = options.demoClock});
  if (options.people) {
    // Each user's book club has a game table waiting in its lobby.
    games->playFor("c-ana");
    games->playFor(HangoutDemo::kGardenHost);
    conversations->onDemoGroup([this](std::int64_t id) {
      games->open("c-ana", "race", {{"type", "conversation"}, {"conversation_id", id}}, 0, false);
    });
    seedPeople(options);
  }
  addComposeRoutes(api, w, uploads, bubbleRoutes, composeOptionsFor(options.people));
  account = std::make_unique<AccountRoutes>(api, w, auth, AccountRoutes::Options{.people = options.people});

  // The demo notifications last, once every other area seeded a new user:
  // they are about the user's own pondle, whose thread gets their comment.
  notifications.onDemoComment([this](std::string const& pondleId, nlohmann::json const& comment) {
    comments.addDemoComment(pondleId, comment);
  });
  notifications.seedNewUsers(options.people);

  // Each seeded pondle says how long its demo audio plays.
  std::lock_guard lock(w.mutex);
  for (auto& pondle : w.pondles)
    if (!pondle.contains("audio_file_id")) w.fitDemoAudio(pondle);
}

LocalService::~LocalService() {
  hangoutDemo.reset();
  hangouts->announceTo({});
}

void LocalService::stopRoomHost() {
  hangoutDemo.reset();
  hangouts->detach();
  rooms.reset();
}

void LocalService::stepDemo() {
  conversations->step();
  if (hangoutDemo) hangoutDemo->step();
}

void LocalService::seedPeople(Options const& options) {
  auto& w = world();
  seedDemoFeeds(feedRoutes);
  profileRoutes->seedDemo();
  seedSearchRecords(w);
  seedDemoActions(actionRoutes, w);
  HangoutDemo::Clock clock = options.demoClock;
  if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
  hangoutDemo = std::make_unique<HangoutDemo>(w, *hangouts, *rooms,
                                              HangoutDemo::loadTalk(TALVORO_DEMO_AUDIO_DIR "/lounge.txt"),
                                              std::move(clock), games.get());
  if (!options.demoClock) hangoutDemo->start();
  // Every count matches its list: threads hold what their pondles count,
  // and the summary counts the user's own notifications and requests.
  comments.fillDemoThreads();
  api.summaryCounts([store = notifications, profiles = profileRoutes, talks = conversations.get(),
                     registry = hangouts](std::string const& userId, SummaryCounts& counts) {
    counts.activeHangouts = registry->liveCount();
    counts.unreadNotifications = store.unread(userId);
    counts.pendingFollowRequests = profiles->waitingFor(userId);
    counts.unreadMessages = talks->unreadFor(userId);
    counts.pendingGroupInvitations = talks->invitationsFor(userId);
  });
}

}  // namespace talvoro::localservice
