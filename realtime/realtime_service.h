// The application's realtime service: keeps the connection up while the user
// is signed in, keeps "feed:public" subscribed, and re-emits what arrives on
// the GUI thread: publications of subscribed channels to their listeners,
// other typed publications as events, state changes and reconnections.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "auth/session_access.h"
#include "base/sequence_checker.h"
#include "base/executor.h"
#include "base/signal.h"
#include "realtime/centrifuge_client.h"

namespace talvoro::realtime {

struct Event {
  std::string type;
  json data;
};

class RealtimeService {
 public:
  struct ChannelListener {
    std::function<void(json const&)> publication;
    std::function<void(bool)> subscribed;
  };

  struct ChannelEntry {
    Signal<json const&> publications;
    Signal<bool> subscribed;
  };

  // A listener's hold on a channel; the channel is dropped with its last one.
  class Subscription {
   public:
    Subscription() = default;
    Subscription(Signal<json const&>::Connection publication, Signal<bool>::Connection subscribed,
                 std::function<void()> release);
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(Subscription const&) = delete;
    Subscription& operator=(Subscription const&) = delete;
    ~Subscription();

    void reset();

   private:
    Signal<json const&>::Connection publicationConnection;
    Signal<bool>::Connection subscribedConnection;
    std::function<void()> release;
  };

  RealtimeService(Executor& executor, auth::SessionAccess& auth, std::string url, std::string version,
                  std::unique_ptr<websocket::WebSocket> socket = websocket::makeWebSocket(),
                  CentrifugeClient::Timing timing = {});
  ~RealtimeService();
  RealtimeService(RealtimeService const&) = delete;
  RealtimeService& operator=(RealtimeService const&) = delete;

  // GUI thread only.
  Subscription subscribeChannel(std::string const& channel, ChannelListener listener);

  Signal<Event const&> events;
  Signal<bool> reconnected;
  Signal<ConnectionState> stateChanged;
  // The connection's state as last seen on the GUI thread.
  ConnectionState state() const { return lastState; }

 private:
  void start(std::string url, std::string version, std::unique_ptr<websocket::WebSocket> socket,
             CentrifugeClient::Timing timing);
  void onAuth(auth::AuthState state);
  void deliver(std::string const& channel, json const& data);
  // Queues `task` on the GUI thread, where it runs only while the service lives.
  void later(std::function<void()> task);

  Executor& executor;
  auth::SessionAccess& auth;
  CancelScope alive;  // what is queued for the GUI thread runs only while the service lives
  std::unique_ptr<CentrifugeClient> client;
  ConnectionState lastState = ConnectionState::disconnected;
  std::shared_ptr<void> authConnection;
  std::map<std::string, std::shared_ptr<ChannelEntry>> channels;
  TALVORO_SEQUENCE_CHECKER(sequence);  // subscriptions: GUI thread only
};

}  // namespace talvoro::realtime
