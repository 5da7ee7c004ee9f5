// The one realtime WebSocket connection: authenticates each new socket with a
// fresh access token, answers pings, watches for a silent server, refreshes
// the token, reconnects with back-off, keeps channel subscriptions and
// recovers missed publications. It reports only through its callbacks, which
// never run while its lock is held.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/websocket/websocket.h"
#include "realtime/protocol.h"

namespace talvoro::realtime {

enum class ConnectionState { disconnected = 0, connecting = 1, connected = 2 };

// Time as the connection client sees it. Tests replace the clock and the
// watchdog's sleep with a manual clock and move time themselves.
struct ClientTiming {
  using TimePoint = std::chrono::steady_clock::time_point;
  // Blocks the watchdog, holding `lock` on entry and exit, until `deadline`
  // on this clock or until `woken` holds; the client notifies `wake` with
  // the lock held whenever `woken` may have turned true. A deadline of
  // TimePoint::max() means none.
  using Wait = std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                                  std::function<bool()> const& woken)>;

  std::function<TimePoint()> now = [] { return std::chrono::steady_clock::now(); };
  // Empty: the condition variable on the steady clock, waking at least once
  // per `watchdogPeriod` so that a replaced `now` is still looked at.
  Wait waitUntil;
  std::chrono::milliseconds watchdogPeriod{1000};
};

class CentrifugeClient {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  struct Options {
    std::string url;
    std::string name;
    std::string version;
    std::chrono::milliseconds minReconnectDelay{500};
    std::chrono::milliseconds maxReconnectDelay{20000};
  };

  struct Callbacks {
    std::function<void(std::string const&, json const&)> onPublication;
    std::function<void(ConnectionState)> onState;
    std::function<void(std::string const&, bool)> onSubscribed;
    std::function<void(bool)> onReconnected;
    std::function<void(std::string const&)> onLog;
  };

  // Called with a reply that must be called exactly once with an access
  // token, or with an empty string when there is no session.
  using TokenReply = std::function<void(std::string)>;
  using TokenProvider = std::function<void(TokenReply)>;

  using Timing = ClientTiming;

  using Deferred = std::vector<std::function<void()>>;

  CentrifugeClient(Options options, TokenProvider tokenProvider, Callbacks callbacks,
                   std::unique_ptr<websocket::WebSocket> socket = websocket::makeWebSocket(),
                   Timing timing = {});
  ~CentrifugeClient();
  CentrifugeClient(CentrifugeClient const&) = delete;
  CentrifugeClient& operator=(CentrifugeClient const&) = delete;

  void connect();
  void disconnect();
  void subscribe(std::string const& channel);
  void unsubscribe(std::string const& channel);
  ConnectionState state() const;

 private:
  void log(std::string const& line);
  void flush(Deferred& list);
  void flushLocked(std::unique_lock<std::mutex>& lock);
  void setStateLocked(ConnectionState next);
  void sendLocked(json const& frame, std::function<void(json const&)> handler);
  void startSocket();
  void scheduleReconnectLocked();
  void requestRefresh();
  void watchdog();
  TimePoint nextDeadlineLocked() const;
  void wakeWatchdogLocked();
  void onMessage(websocket::Message const& message);
  void onOpen();
  void onText(std::string const& text);
  void onClose(int code, std::string const& reason);
  void onConnectReply(json const& reply, bool reconnecting);
  void handlePush(json& push);
  void deliverPublications(std::string const& channel, json const& publications);
  void onSubscribeReply(std::string const& channel, json const& reply);
  void sendSubscribeLocked(std::string const& channel);
  void applyPositionLocked(std::string const& channel, json const& result);
  void raiseOffsetLocked(std::string const& channel, json const& publication);
  void raiseOffsetLocked(std::string const& channel, std::uint64_t offset);
  void deliverPushedLocked(protocol::PushedPublication pushed);
  void scheduleRefreshLocked(json const& result);
  void closeLater(int code, std::string reason);

  Options options;
  TokenProvider tokenProvider;
  Callbacks callbacks;
  Timing timing;
  std::unique_ptr<websocket::WebSocket> socket;
  std::mutex socketMutex;
  mutable std::mutex mutex;
  std::condition_variable wake;
  Deferred deferred;
  ConnectionState state_ = ConnectionState::disconnected;
  bool wanted = false;
  bool connectedBefore = false;
  bool socketOpen = false;
  std::uint32_t nextId = 1;
  std::uint64_t generation = 0;
  std::map<std::uint32_t, std::function<void(json const&)>> pending;
  std::map<std::string, StreamPosition> positions;
  std::set<std::string> serverChannels;
  std::set<std::string> wantedChannels;
  std::set<std::string> subscribedChannels;
  std::int32_t attempt = 0;
  TimePoint nextAttemptAt{};
  bool attemptScheduled = false;
  // Written by every frame without the watchdog's help: it reads the time
  // when its own deadline comes.
  std::atomic<TimePoint::rep> lastActivity{0};
  std::uint64_t wakeups = 0;  // raised when a deadline moved earlier
  std::chrono::seconds pingInterval{0};
  bool pongRequired = false;
  TimePoint refreshAt{};
  bool refreshInFlight = false;
  std::atomic<bool> stopping{false};
  std::thread watchdogThread;
};

}  // namespace talvoro::realtime
