/*
 * Ties one CentrifugeClient to the sign-in state and hands what it receives to listeners on the
 * GUI thread. Client callbacks other than the log line go through later(), which queues them on
 * the executor; publications then reach deliver(), which picks the channel's own listeners or the
 * general events signal. Subscriptions to the same channel share one ChannelEntry, and releasing
 * the last of them erases the entry and unsubscribes the client. Queued work and release functions
 * check a token of `alive`, so they do nothing once destruction has begun.
 */
#include "realtime/realtime_service.h"

#include <spdlog/spdlog.h>

namespace talvoro::realtime {

RealtimeService::Subscription::Subscription(Signal<json const&>::Connection publication,
                                            Signal<bool>::Connection subscribed, std::function<void()> releaseFn)
    : publicationConnection(std::move(publication)),
      subscribedConnection(std::move(subscribed)),
      release(std::move(releaseFn)) {}

// std::exchange leaves the source's `release` empty. A plain move need not, and the source's
// destructor could then release the same hold a second time.
RealtimeService::Subscription::Subscription(Subscription&& other) noexcept
    : publicationConnection(std::move(other.publicationConnection)),
      subscribedConnection(std::move(other.subscribedConnection)),
      release(std::exchange(other.release, nullptr)) {}

RealtimeService::Subscription& RealtimeService::Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    reset();
    publicationConnection = std::move(other.publicationConnection);
    subscribedConnection = std::move(other.subscribedConnection);
    release = std::exchange(other.release, nullptr);
  }
  return *this;
}

RealtimeService::Subscription::~Subscription() { reset(); }

void RealtimeService::Subscription::reset() {
  // The listeners are disconnected before `release` runs, since it counts the channel's remaining
  // publication listeners and would keep the channel if it still found this one.
  publicationConnection.disconnect();
  subscribedConnection.disconnect();
  auto fn = std::exchange(release, nullptr);
  if (fn) fn();
}

RealtimeService::RealtimeService(Executor& executor_, auth::SessionAccess& auth_, std::string url, std::string version,
                                 std::unique_ptr<websocket::WebSocket> socket, CentrifugeClient::Timing timing)
    : executor(executor_), auth(auth_) {
  start(std::move(url), std::move(version), std::move(socket), std::move(timing));
}

void RealtimeService::start(std::string url, std::string version, std::unique_ptr<websocket::WebSocket> socket,
                            CentrifugeClient::Timing timing) {
  CentrifugeClient::Options options{std::move(url), "desktop", std::move(version), std::chrono::milliseconds(500),
                                    std::chrono::milliseconds(20000)};

  auto tokenProvider = [this, live = alive.token()](CentrifugeClient::TokenReply reply) {
    // `auth` is used on the GUI thread only. `live` is checked here and again when the token
    // arrives, because the service may be destroyed during either wait; no reply is given then.
    executor.postUi([this, live, reply = std::move(reply)] {
      if (live.cancelled()) return;
      if (auth.state() != auth::AuthState::signedIn) {
        reply(std::string());
        return;
      }
      auth.accessToken(
          [live, reply](Result<std::string> result) {
            if (live.cancelled()) return;
            reply(result.ok() ? std::move(result).value() : std::string());
          },
          std::chrono::seconds(60));
    });
  };

  CentrifugeClient::Callbacks callbacks;
  callbacks.onPublication = [this](std::string const& channel, json const& data) {
    later([this, channel, data] { deliver(channel, data); });
  };
  callbacks.onState = [this](ConnectionState) {
    later([this] {
      // Reads the state as the task runs, not the one passed in: two quick changes queued before
      // the first task runs emit once, with the latest state.
      auto const now = client->state();
      if (now == lastState) return;
      lastState = now;
      stateChanged.emit(now);
    });
  };
  callbacks.onSubscribed = [this](std::string const& channel, bool on) {
    later([this, channel, on] {
      auto const it = channels.find(channel);
      if (it == channels.end()) return;
      // The copied shared_ptr keeps the entry alive while it emits, since a listener may drop the
      // channel's last subscription and so erase it from the map.
      auto const entry = it->second;
      entry->subscribed.emit(on);
    });
  };
  callbacks.onReconnected = [this](bool caughtUp) { later([this, caughtUp] { reconnected.emit(caughtUp); }); };
  callbacks.onLog = [](std::string const& line) { spdlog::info("{}", line); };

  client = std::make_unique<CentrifugeClient>(std::move(options), std::move(tokenProvider), std::move(callbacks),
                                              std::move(socket), std::move(timing));
  client->subscribe("feed:public");

  authConnection = auth.watch([this](auth::AuthState state) { onAuth(state); });
  // Applies the state already in force, so a user who is signed in by now is connected without
  // waiting for a change.
  onAuth(auth.state());
}

RealtimeService::~RealtimeService() {
  // Cancelled before anything is torn down: a Subscription that outlives the service then leaves
  // its map and client alone.
  alive.cancel();
  client.reset();
  channels.clear();
  authConnection.reset();
}

void RealtimeService::later(std::function<void()> task) {
  executor.postUi([live = alive.token(), task = std::move(task)] {
    if (!live.cancelled()) task();
  });
}

void RealtimeService::onAuth(auth::AuthState state) {
  // Any other state leaves the connection as it is.
  if (state == auth::AuthState::signedOut) client->disconnect();
  else if (state == auth::AuthState::signedIn) client->connect();
}

void RealtimeService::deliver(std::string const& channel, json const& data) {
  // A channel with an entry keeps its publications to itself: even one with a "type" does not
  // reach `events`.
  if (auto const it = channels.find(channel); it != channels.end()) {
    auto const entry = it->second;
    entry->publications.emit(data);
    return;
  }
  if (data.is_object()) {
    auto const type = data.find("type");
    if (type != data.end() && type->is_string()) {
      events.emit(Event{type->get<std::string>(), data});
      return;
    }
  }
  spdlog::debug("realtime: publication without a type on {}", channel);
}

RealtimeService::Subscription RealtimeService::subscribeChannel(std::string const& channel,
                                                                ChannelListener listener) {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto& entry = channels[channel];
  bool const isNew = !entry;
  if (isNew) entry = std::make_shared<ChannelEntry>();
  auto publication = entry->publications.connect([fn = std::move(listener.publication)](json const& data) {
    if (fn) fn(data);
  });
  auto subscribed = entry->subscribed.connect([fn = std::move(listener.subscribed)](bool on) {
    if (fn) fn(on);
  });
  if (isNew) client->subscribe(channel);
  return Subscription(std::move(publication), std::move(subscribed), [this, live = alive.token(), channel] {
    if (live.cancelled()) return;
    auto const it = channels.find(channel);
    if (it == channels.end() || it->second->publications.size() != 0) return;
    channels.erase(it);
    client->unsubscribe(channel);
  });
}

}  // namespace talvoro::realtime
