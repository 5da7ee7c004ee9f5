/*
 * Keeps a realtime session going over a WebSocket: it connects with a token, subscribes to
 * channels and resumes them from their last stream positions after a break. The watchdog thread
 * starts sockets, times retries and refreshes and notices silence, while the socket's thread
 * brings frames in through onMessage. Both work on state guarded by mutex. Callbacks are queued in
 * deferred and run after it is released, so they may take it again. The generation number lets
 * late token answers for an earlier connection fall away. Where both locks are needed, socketMutex
 * is taken before mutex.
 */
#include "realtime/centrifuge_client.h"

#include <algorithm>
#include <random>
#include <utility>

#include "platform/report/signal_stack.h"

namespace talvoro::realtime {
namespace {

constexpr int kNormalClosure = 1000;
char const* const kNormalReason = "Normal closure";
// Added to the server's ping interval: with a ping every 25 seconds, the connection counts as
// silent after more than 35.
constexpr std::chrono::seconds kPingGrace{10};
// When a due refresh found no token, it is asked again this much later.
constexpr std::chrono::milliseconds kRefreshRetry{250};

// The step stretched by a factor drawn uniformly from [1.0, 1.5).
std::chrono::milliseconds jittered(std::chrono::milliseconds step) {
  // One engine per thread, so drawing needs no lock.
  thread_local std::mt19937 engine{std::random_device{}()};
  auto const low = static_cast<std::uint64_t>(engine());
  auto const high = static_cast<std::uint64_t>(engine());
  // Two 32-bit draws form a 64-bit number, and dividing by 2^64 brings it to the range from 0 to
  // 1. Rounding to double can yield exactly 1, which the min below keeps out. A step of 1000 ms
  // thus becomes 1000 to 1499 ms.
  double const unit = static_cast<double>(low + (high << 32)) / 18446744073709551616.0;
  double const factor = 1.0 + 0.5 * std::min(unit, 0.99999999);
  return std::chrono::milliseconds(static_cast<std::int64_t>(static_cast<double>(step.count()) * factor));
}

// Refreshes 30 seconds before the token runs out, but never sooner than 5 seconds from now: a ttl
// of 3600 gives 3570, a ttl of 10 is raised to 35 and gives 5. Raising it first also keeps the
// subtraction from going below zero.
std::chrono::seconds refreshLead(std::uint32_t ttl) {
  return std::chrono::seconds(static_cast<std::int64_t>(std::max<std::uint32_t>(ttl, 35)) - 30);
}

}  // namespace

CentrifugeClient::CentrifugeClient(Options options_, TokenProvider provider, Callbacks callbacks_,
                                   std::unique_ptr<websocket::WebSocket> socket_, Timing timing_)
    : options(std::move(options_)),
      tokenProvider(std::move(provider)),
      callbacks(std::move(callbacks_)),
      timing(std::move(timing_)),
      socket(std::move(socket_)) {
  // Set before the watchdog thread exists, since that thread is the one that starts the socket.
  socket->setCallback([this](websocket::Message const& message) { onMessage(message); });
  watchdogThread = std::thread([this] {
    reporter::ensureSignalStack();
    watchdog();
  });
}

CentrifugeClient::~CentrifugeClient() {
  {
    // Under the lock, so the watchdog is either before its check or asleep.
    std::lock_guard lock(mutex);
    stopping.store(true);
    wake.notify_all();
  }
  if (watchdogThread.joinable()) watchdogThread.join();
  {
    std::lock_guard lock(mutex);
    // The stop below makes the socket report a close; with wanted cleared, onClose schedules no
    // new attempt for it.
    wanted = false;
  }
  std::lock_guard socketLock(socketMutex);
  socket->stop(kNormalClosure, kNormalReason);
}

void CentrifugeClient::log(std::string const& line) {
  if (callbacks.onLog) callbacks.onLog(line);
}

void CentrifugeClient::flush(Deferred& list) {
  for (auto& call : list) call();
  list.clear();
}

// Expects the lock held and leaves it released, so a caller that goes on must lock again, as the
// watchdog does. The list is moved out first because a callback may queue new calls while this one
// runs.
void CentrifugeClient::flushLocked(std::unique_lock<std::mutex>& lock) {
  Deferred calls = std::move(deferred);
  deferred.clear();
  lock.unlock();
  flush(calls);
}

void CentrifugeClient::setStateLocked(ConnectionState next) {
  if (next == state_) return;
  state_ = next;
  // The state is captured by value, so each change is reported as it was, even if another has
  // followed by then.
  if (callbacks.onState) deferred.push_back([this, next] { callbacks.onState(next); });
}

// Runs in line with the other deferred calls, after the callbacks queued before it.
void CentrifugeClient::closeLater(int code, std::string reason) {
  deferred.push_back([this, code, reason = std::move(reason)] { socket->close(code, reason); });
}

// Callers build the frame with nextId, and the number moves on here: a frame with id 5 makes the
// next one 6. Frames without an id, such as a pong, expect no reply. With the socket closed, the
// frame is dropped and its handler never runs.
void CentrifugeClient::sendLocked(json const& frame, std::function<void(json const&)> handler) {
  if (!socketOpen) return;
  auto const id = protocol::readU32(frame, "id");
  if (id != 0) {
    nextId = std::max(nextId, id + 1);
    // Replies are looked up under the same mutex, so even a very quick one finds its handler.
    if (handler) pending[id] = std::move(handler);
  }
  socket->send(protocol::encode(frame));
}

// Doesn't open the socket itself: it marks an attempt as due now and wakes the watchdog, which
// starts it. A second call while a connection is wanted changes nothing.
void CentrifugeClient::connect() {
  std::unique_lock lock(mutex);
  if (wanted) return;
  wanted = true;
  attempt = 0;
  attemptScheduled = true;
  nextAttemptAt = timing.now();
  setStateLocked(ConnectionState::connecting);
  wakeWatchdogLocked();
  flushLocked(lock);
}

// Ends the session for good, unlike a drop: the stream positions are forgotten and the next
// connection starts afresh. The wanted channels are kept and are subscribed again then. It waits
// for the socket's thread, so it must not be called from a callback running on that thread.
void CentrifugeClient::disconnect() {
  std::unique_lock lock(mutex);
  wanted = false;
  attemptScheduled = false;
  // Makes token answers still under way worthless.
  ++generation;
  positions.clear();
  serverChannels.clear();
  connectedBefore = false;
  for (auto const& channel : subscribedChannels) {
    if (callbacks.onSubscribed) deferred.push_back([this, channel] { callbacks.onSubscribed(channel, false); });
  }
  subscribedChannels.clear();
  pending.clear();
  setStateLocked(ConnectionState::disconnected);
  // Like flushLocked, except that the socket is stopped before the calls run. The mutex must be
  // free for that, because the socket's thread takes it in onClose.
  Deferred calls = std::move(deferred);
  deferred.clear();
  lock.unlock();
  {
    std::lock_guard socketLock(socketMutex);
    socket->stop(kNormalClosure, kNormalReason);
  }
  flush(calls);
}

ConnectionState CentrifugeClient::state() const {
  std::lock_guard lock(mutex);
  return state_;
}

void CentrifugeClient::startSocket() {
  std::lock_guard socketLock(socketMutex);
  // Waits for the old connection's thread, whose last onClose needs the mutex, so the mutex must
  // not be held here. Its final report is handled before the new generation begins.
  socket->stop(kNormalClosure, kNormalReason);
  {
    std::lock_guard lock(mutex);
    // disconnect() may have come during the stop above. It clears wanted first and then waits for
    // socketMutex, so it is either seen here or stops the socket started below.
    if (!wanted) return;
    ++generation;
    pending.clear();
    socketOpen = false;
  }
  socket->setUrl(options.url);
  socket->setHeaders({{"Origin", protocol::originFor(options.url)},
                      {"User-Agent", "TalvoroDesktop/" + options.version}});
  socket->start();
}

void CentrifugeClient::scheduleReconnectLocked() {
  // The delay doubles with each failed attempt up to the maximum. With a minimum of 1 s and a
  // maximum of 20 s, the attempts wait 1, 2, 4, 8, 16 and then 20 s. The exponent stops at 10, so
  // the shift stays small however long the outage lasts.
  auto step = options.minReconnectDelay * (std::int64_t{1} << std::min(attempt, 10));
  step = std::min(step, options.maxReconnectDelay);
  ++attempt;
  attemptScheduled = true;
  // The jitter comes after the cap, so a wait can reach almost one and a half times the maximum.
  nextAttemptAt = timing.now() + jittered(step);
  wakeWatchdogLocked();
}

void CentrifugeClient::wakeWatchdogLocked() {
  // A counter and not only a notification: the watchdog compares it with the value it saw, so a
  // change made before it falls asleep isn't missed.
  ++wakeups;
  wake.notify_all();
}

// The earliest moment the watchdog has something to look at. Frames do not
// move it: the silence deadline only moves later with them, and the watchdog
// reads the last frame's time when the old deadline comes.
CentrifugeClient::TimePoint CentrifugeClient::nextDeadlineLocked() const {
  auto deadline = TimePoint::max();
  if (attemptScheduled && wanted) deadline = std::min(deadline, nextAttemptAt);
  if (state_ == ConnectionState::connected) {
    if (pingInterval.count() > 0) {
      // One tick past the limit: silence counts only once it is longer.
      deadline = std::min(deadline, TimePoint(TimePoint::duration(lastActivity.load())) + pingInterval + kPingGrace +
                                        TimePoint::duration(1));
    }
    // A default TimePoint means no refresh is planned. One in flight is left out, as its moment
    // has passed and the watchdog would otherwise never sleep.
    if (refreshAt != TimePoint{} && !refreshInFlight) deadline = std::min(deadline, refreshAt);
  }
  return deadline;
}

// Each pass sleeps until the next deadline, decides under the lock what is due, acts without it
// and then runs the deferred calls.
void CentrifugeClient::watchdog() {
  std::unique_lock lock(mutex);
  for (;;) {
    auto const seen = wakeups;
    auto const woken = [this, seen] { return stopping.load() || wakeups != seen; };
    auto const deadline = nextDeadlineLocked();
    if (timing.waitUntil) {
      timing.waitUntil(lock, wake, deadline, woken);
    } else {
      auto const now = timing.now();
      if (deadline > now && !woken()) {
        // Having no deadline gives the longest duration, which watchdogPeriod cuts down, so the
        // loop looks again at least that often.
        auto const left = deadline == TimePoint::max() ? TimePoint::duration::max() : deadline - now;
        wake.wait_for(lock, std::min<TimePoint::duration>(left, timing.watchdogPeriod), woken);
      }
    }
    if (stopping.load()) return;
    auto const now = timing.now();
    bool const start = attemptScheduled && wanted && now >= nextAttemptAt;
    // Cleared before the start, so the same attempt isn't made twice; if it fails, onClose
    // schedules the next.
    if (start) attemptScheduled = false;
    bool noPing = false;
    bool refresh = false;
    if (state_ == ConnectionState::connected) {
      auto const last = TimePoint(TimePoint::duration(lastActivity.load()));
      noPing = pingInterval.count() > 0 && now - last > pingInterval + kPingGrace;
      // The state stays connected until the socket reports its close. Counting the silence anew
      // keeps the following passes from asking for the same close again.
      if (noPing) lastActivity.store(now.time_since_epoch().count());
      refresh = refreshAt != TimePoint{} && now >= refreshAt && !refreshInFlight;
      if (refresh) refreshInFlight = true;
    }
    // startSocket waits for the socket's thread, and requestRefresh locks on its own; both would
    // deadlock with the mutex held.
    lock.unlock();
    if (start) startSocket();
    if (noPing) {
      log("realtime: no ping from the server, reconnecting");
      socket->close(4001, "no ping");
    }
    if (refresh) requestRefresh();
    lock.lock();
    flushLocked(lock);
    lock.lock();
  }
}

void CentrifugeClient::requestRefresh() {
  std::uint64_t g = 0;
  {
    std::lock_guard lock(mutex);
    g = generation;
  }
  tokenProvider([this, g](std::string token) {
    std::unique_lock lock(mutex);
    // The connection may have ended or been replaced while the token was fetched. refreshInFlight
    // can stay set then, because the next connect reply clears it.
    if (generation != g || state_ != ConnectionState::connected) return;
    // The running connection is kept when no token is at hand, and the provider is asked again
    // shortly.
    if (token.empty()) {
      refreshInFlight = false;
      refreshAt = timing.now() + kRefreshRetry;
      wakeWatchdogLocked();
    } else {
      // The reply handler is called from onText with the mutex held, so it changes the state
      // directly and only queues the close and the log.
      sendLocked(protocol::refresh(nextId, token), [this](json const& reply) {
        refreshInFlight = false;
        try {
          if (reply.contains("error")) {
            closeLater(kNormalClosure, kNormalReason);
            return;
          }
          auto const result = protocol::readObject(reply, "refresh");
          // Cleared first, because scheduleRefreshLocked leaves it alone when the new token
          // doesn't expire.
          refreshAt = TimePoint{};
          scheduleRefreshLocked(result);
        } catch (protocol::FrameError const& error) {
          deferred.push_back([this, what = std::string(error.what())] {
            log("realtime: unreadable refresh reply (" + what + ")");
          });
          closeLater(kNormalClosure, kNormalReason);
        }
      });
    }
    flushLocked(lock);
  });
}

void CentrifugeClient::scheduleRefreshLocked(json const& result) {
  if (!protocol::readBool(result, "expires")) return;
  refreshAt = timing.now() + refreshLead(protocol::readU32(result, "ttl"));
  wakeWatchdogLocked();
}

void CentrifugeClient::onMessage(websocket::Message const& message) {
  switch (message.type) {
    case websocket::Message::Type::open: onOpen(); break;
    case websocket::Message::Type::text: onText(message.text); break;
    case websocket::Message::Type::binary: break;  // the JSON protocol sends none
    case websocket::Message::Type::close: onClose(message.code, message.reason); break;
    // A failure carries no close code from the peer, so it is handled as 1006, the code for an
    // abnormal closure.
    case websocket::Message::Type::error: onClose(1006, message.reason); break;
  }
}

// An open socket isn't a connected client yet: that takes a token, the connect frame and its
// reply.
void CentrifugeClient::onOpen() {
  std::uint64_t g = 0;
  {
    std::lock_guard lock(mutex);
    socketOpen = true;
    lastActivity.store(timing.now().time_since_epoch().count());
    g = generation;
  }
  // Called without the mutex, since the provider may answer at once and the answer takes it.
  tokenProvider([this, g](std::string token) {
    std::unique_lock lock(mutex);
    if (generation != g || !wanted || !socketOpen) return;
    // No token at this point means nobody is signed in, so the client gives up until connect() is
    // called again.
    if (token.empty()) {
      wanted = false;
      setStateLocked(ConnectionState::disconnected);
      deferred.push_back([this] {
        log("realtime: no session, staying disconnected");
        socket->close(kNormalClosure, kNormalReason);
      });
    } else {
      std::map<std::string, StreamPosition> recover;
      // Positions go along for server-side channels only. Channels this client subscribes to send
      // theirs with their own subscribe frames.
      for (auto const& channel : serverChannels) {
        if (auto const it = positions.find(channel); it != positions.end()) recover.emplace(channel, it->second);
      }
      // Kept for the reply handler, which by its end has set connectedBefore to true.
      bool const reconnecting = connectedBefore;
      sendLocked(protocol::connect(nextId, token, options.name, options.version, recover),
                 [this, reconnecting](json const& reply) { onConnectReply(reply, reconnecting); });
    }
    flushLocked(lock);
  });
}

void CentrifugeClient::onText(std::string const& text) {
  // Any text counts as a sign of life, not just a ping.
  lastActivity.store(timing.now().time_since_epoch().count());
  std::unique_lock lock(mutex);
  // One text can carry several frames. They are all handled under one lock, and the callbacks they
  // queue run afterwards in the order of arrival.
  for (auto const piece : protocol::framePieces(text)) {
    // Most frames are publications: those are read without building the
    // whole frame.
    if (auto pushed = protocol::readPushedPublication(piece)) {
      deliverPushedLocked(std::move(*pushed));
      continue;
    }
    auto parsed = protocol::parseFrame(piece);
    if (!parsed) continue;
    auto& frame = *parsed;
    try {
      switch (protocol::classify(frame)) {
        case protocol::FrameKind::ping:
          if (pongRequired) sendLocked(protocol::pong(), nullptr);
          break;
        case protocol::FrameKind::reply: {
          auto const it = pending.find(protocol::readU32(frame, "id"));
          if (it == pending.end()) break;
          // Taken out of the map before it runs, because a handler may send frames and so add
          // entries to pending.
          auto handler = std::move(it->second);
          pending.erase(it);
          handler(frame);
          break;
        }
        case protocol::FrameKind::push:
          if (frame.contains("push")) handlePush(frame["push"]);
          break;
      }
    } catch (std::exception const& error) {
      // A frame with a wrongly typed field is skipped; the rest still count.
      deferred.push_back([this, what = std::string(error.what())] {
        log("realtime: unreadable frame skipped (" + what + ")");
      });
    }
  }
  flushLocked(lock);
}

void CentrifugeClient::onClose(int code, std::string const& reason) {
  std::unique_lock lock(mutex);
  bool const wasOpen = socketOpen;
  socketOpen = false;
  // Replies can't arrive any more, so their handlers are dropped without being called. The
  // positions stay, which is what lets the next connection resume.
  pending.clear();
  for (auto const& channel : subscribedChannels) {
    if (callbacks.onSubscribed) deferred.push_back([this, channel] { callbacks.onSubscribed(channel, false); });
  }
  subscribedChannels.clear();
  // After disconnect() or a final refusal wanted is false, and the close merely settles the state.
  if (wanted) {
    if (protocol::shouldReconnect(code)) {
      setStateLocked(ConnectionState::connecting);
      scheduleReconnectLocked();
    } else {
      deferred.push_back([this, line = "realtime: closed for good (" + std::to_string(code) + " " + reason + ")"] {
        log(line);
      });
      wanted = false;
      setStateLocked(ConnectionState::disconnected);
    }
  } else {
    setStateLocked(ConnectionState::disconnected);
  }
  deferred.push_back([this, line = std::string(wasOpen ? "realtime: closed " : "realtime: couldn't connect ") +
                                   std::to_string(code) + " " + reason] { log(line); });
  flushLocked(lock);
}

void CentrifugeClient::onConnectReply(json const& reply, bool reconnecting) {
  if (reply.contains("error")) {
    std::int32_t code = 0;
    std::string message;
    bool temporary = false;
    try {
      auto const error = protocol::readObject(reply, "error");
      code = protocol::readI32(error, "code");
      message = protocol::readString(error, "message");
      temporary = protocol::readBool(error, "temporary");
    } catch (protocol::FrameError const& failure) {
      // An unreadable refusal is taken as a passing one.
      message = failure.what();
      temporary = true;
    }
    deferred.push_back([this, line = "realtime: connect refused (" + std::to_string(code) + " " + message + ")"] {
      log(line);
    });
    // An expired token or a temporary refusal leaves wanted set, so onClose may schedule another
    // attempt. Any other refusal clears it first, which makes the close final.
    if (!protocol::isTokenExpired(code) && !temporary) {
      wanted = false;
      setStateLocked(ConnectionState::disconnected);
    }
    closeLater(kNormalClosure, kNormalReason);
    return;
  }

  // Read every field before changing anything, so a broken reply changes
  // nothing and ends in a reconnection.
  json result;
  std::chrono::seconds ping{0};
  bool pong = false;
  try {
    result = protocol::readObject(reply, "connect");
    ping = std::chrono::seconds(protocol::readU32(result, "ping"));
    pong = protocol::readBool(result, "pong");
    // Read only to see that it can be read: scheduleRefreshLocked reads it again below, when the
    // state has already been changed.
    if (protocol::readBool(result, "expires")) protocol::readU32(result, "ttl");
    if (result.contains("subs") && !result["subs"].is_object() && !result["subs"].is_null())
      throw protocol::FrameError("subs: expected an object");
  } catch (protocol::FrameError const& failure) {
    deferred.push_back([this, what = std::string(failure.what())] {
      log("realtime: unreadable connect reply (" + what + ")");
    });
    closeLater(kNormalClosure, kNormalReason);
    return;
  }

  // Reset by an accepted connect and not by an open socket, so a server that opens and then
  // refuses still meets growing delays.
  attempt = 0;
  pingInterval = ping;
  pongRequired = pong;
  refreshInFlight = false;
  refreshAt = TimePoint{};
  scheduleRefreshLocked(result);

  bool caughtUp = true;
  if (result.contains("subs") && result["subs"].is_object()) {
    for (auto const& [channel, sub] : result["subs"].items()) {
      try {
        if (!sub.is_object()) throw protocol::FrameError(channel + ": expected an object");
        bool const wasRecovering = protocol::readBool(sub, "was_recovering");
        bool const recovered = protocol::readBool(sub, "recovered");
        serverChannels.insert(channel);
        // One channel that asked for recovery and didn't get it is enough: something may have been
        // missed in between.
        if (wasRecovering && !recovered) caughtUp = false;
        applyPositionLocked(channel, sub);
        if (sub.contains("publications")) deliverPublications(channel, sub["publications"]);
      } catch (protocol::FrameError const& failure) {
        deferred.push_back([this, what = std::string(failure.what())] {
          log("realtime: unreadable channel in connect reply (" + what + ")");
        });
      }
    }
  }

  // Queued after the recovered publications, so listeners get those first, then the new state and
  // then onReconnected.
  setStateLocked(ConnectionState::connected);
  wakeWatchdogLocked();  // the silence deadline starts now
  for (auto const& channel : wantedChannels) sendSubscribeLocked(channel);
  if (reconnecting && callbacks.onReconnected)
    deferred.push_back([this, caughtUp] { callbacks.onReconnected(caughtUp); });
  connectedBefore = true;
}

// --- channels ---------------------------------------------------------------

void CentrifugeClient::subscribe(std::string const& channel) {
  std::lock_guard lock(mutex);
  bool const added = wantedChannels.insert(channel).second;
  // Without a connection the channel is only noted; the connect reply subscribes to all wanted
  // channels.
  if (!added || state_ != ConnectionState::connected) return;
  sendSubscribeLocked(channel);
}

void CentrifugeClient::unsubscribe(std::string const& channel) {
  std::unique_lock lock(mutex);
  if (wantedChannels.erase(channel) == 0) return;
  if (subscribedChannels.erase(channel) != 0 && callbacks.onSubscribed)
    deferred.push_back([this, channel] { callbacks.onSubscribed(channel, false); });
  // Subscribing again later starts afresh instead of asking for what was published in between.
  positions.erase(channel);
  if (state_ == ConnectionState::connected) sendLocked(protocol::unsubscribe(nextId, channel), nullptr);
  flushLocked(lock);
}

void CentrifugeClient::sendSubscribeLocked(std::string const& channel) {
  std::optional<StreamPosition> position;
  // A known position asks the server to resume from there; after a first subscribe there is none.
  if (auto const it = positions.find(channel); it != positions.end()) position = it->second;
  sendLocked(protocol::subscribe(nextId, channel, position),
             [this, channel](json const& reply) { onSubscribeReply(channel, reply); });
}

void CentrifugeClient::applyPositionLocked(std::string const& channel, json const& result) {
  // A reply without a position leaves the stored one as it is.
  if (!protocol::readBool(result, "recoverable") && !result.contains("epoch")) return;
  auto epoch = protocol::readString(result, "epoch");
  auto const offset = protocol::readU64(result, "offset");
  positions[channel] = StreamPosition{std::move(epoch), offset};
}

void CentrifugeClient::raiseOffsetLocked(std::string const& channel, json const& publication) {
  raiseOffsetLocked(channel, protocol::readU64(publication, "offset"));
}

void CentrifugeClient::raiseOffsetLocked(std::string const& channel, std::uint64_t offset) {
  // Zero is taken as no offset and must not create an entry in positions.
  if (offset == 0) return;
  auto& position = positions[channel];
  // Never moves backwards: at offset 12, a publication with offset 10 leaves 12.
  position.offset = std::max(position.offset, offset);
}

void CentrifugeClient::deliverPushedLocked(protocol::PushedPublication pushed) {
  // Comes first because the channel name is moved into the callback below.
  raiseOffsetLocked(pushed.channel, pushed.offset);
  if (pushed.data && callbacks.onPublication)
    deferred.push_back([this, channel = std::move(pushed.channel), data = std::move(*pushed.data)] {
      callbacks.onPublication(channel, data);
    });
}

void CentrifugeClient::onSubscribeReply(std::string const& channel, json const& reply) {
  // The channel was given up while the reply was on its way.
  if (wantedChannels.count(channel) == 0) return;
  if (reply.contains("error")) {
    auto const error = protocol::readObject(reply, "error");
    auto const code = protocol::readI32(error, "code");
    // This code counts as subscribed, although such a reply brings neither a position nor
    // publications.
    if (code == 105) {
      if (subscribedChannels.insert(channel).second && callbacks.onSubscribed)
        deferred.push_back([this, channel] { callbacks.onSubscribed(channel, true); });
      return;
    }
    // The channel stays wanted after a refusal, so the next connection asks for it again.
    auto const message = protocol::readString(error, "message");
    deferred.push_back([this, line = "realtime: subscribe " + channel + " refused (" + std::to_string(code) + " " +
                                     message + ")"] { log(line); });
    return;
  }
  auto const result = protocol::readObject(reply, "subscribe");
  applyPositionLocked(channel, result);
  if (result.contains("publications")) deliverPublications(channel, result["publications"]);
  // insert tells whether the channel is new, so listeners hear of it once, after the publications
  // that came with the reply.
  if (subscribedChannels.insert(channel).second && callbacks.onSubscribed)
    deferred.push_back([this, channel] { callbacks.onSubscribed(channel, true); });
}

void CentrifugeClient::deliverPublications(std::string const& channel, json const& publications) {
  if (!publications.is_array()) return;
  for (auto const& publication : publications) {
    // Caught for each publication, so an unreadable one doesn't cost the rest of the list.
    try {
      if (!publication.is_object()) continue;
      raiseOffsetLocked(channel, publication);
      if (publication.contains("data") && callbacks.onPublication)
        deferred.push_back([this, channel, data = publication["data"]] { callbacks.onPublication(channel, data); });
    } catch (protocol::FrameError const& failure) {
      deferred.push_back([this, what = std::string(failure.what())] {
        log("realtime: unreadable publication skipped (" + what + ")");
      });
    }
  }
}

// Takes the frame apart: a publication's data moves into its callback.
void CentrifugeClient::handlePush(json& push) {
  if (!push.is_object()) return;
  auto const channel = protocol::readString(push, "channel");
  if (auto const pub = push.find("pub"); pub != push.end()) {
    auto& publication = *pub;
    // onText catches this, logs it and goes on with the next frame.
    if (!publication.is_object()) throw protocol::FrameError("pub: expected an object");
    raiseOffsetLocked(channel, publication);
    if (auto const it = publication.find("data"); it != publication.end() && callbacks.onPublication)
      deferred.push_back([this, channel, data = std::move(*it)] { callbacks.onPublication(channel, data); });
  } else if (push.contains("subscribe")) {
    auto const sub = protocol::readObject(push, "subscribe");
    bool const hasPosition = protocol::readBool(sub, "recoverable") || sub.contains("epoch");
    StreamPosition position;
    // Both fields are read before anything is stored, so an unreadable push leaves the channel as
    // it was.
    if (hasPosition) position = StreamPosition{protocol::readString(sub, "epoch"), protocol::readU64(sub, "offset")};
    serverChannels.insert(channel);
    if (hasPosition) positions[channel] = std::move(position);
  } else if (push.contains("unsubscribe")) {
    auto const code = protocol::readI32(protocol::readObject(push, "unsubscribe"), "code");
    serverChannels.erase(channel);
    if (subscribedChannels.erase(channel) != 0 && callbacks.onSubscribed)
      deferred.push_back([this, channel] { callbacks.onSubscribed(channel, false); });
    // Up to code 2499 a channel this client wants is subscribed again at once, from the position
    // still stored. Above that it stays off for this connection.
    if (wantedChannels.count(channel) != 0 && code <= 2499) sendSubscribeLocked(channel);
  } else if (push.contains("disconnect")) {
    // Only logged: the state changes when the socket reports the close itself.
    auto const advice = protocol::readObject(push, "disconnect");
    auto const code = protocol::readI32(advice, "code");
    auto const reason = protocol::readString(advice, "reason");
    deferred.push_back([this, line = "realtime: server disconnect advice " + std::to_string(code) + " " + reason] {
      log(line);
    });
  }
}

}  // namespace talvoro::realtime
