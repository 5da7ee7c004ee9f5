// The room link's control connection: joining, the host's control
// messages, and riding out a dropped connection (network_link.h).
#include "platform/liveroom/network_link.h"

#include <algorithm>
#include <random>
#include <utility>

#include "base/bounded_json.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::liveroom::detail {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

constexpr auto kAttemptWait = milliseconds(1000);
// The host answers pings: nothing heard for this long is a dead connection.
constexpr auto kSilentFor = milliseconds(6000);
// A connection back this long ends the outage: the room hears it is back.
constexpr auto kHeld = milliseconds(1000);
// A connection up this long forgets the drops before it: the next drop is
// retried at once again.
constexpr auto kSteady = milliseconds(30000);

}  // namespace

NetworkOptions NetworkLink::withDefaults(NetworkOptions setup) {
  if (!setup.socket) setup.socket = [] { return websocket::makeWebSocket(); };
  if (!setup.now) setup.now = [] { return std::chrono::steady_clock::now(); };
  if (!setup.waitUntil)
    setup.waitUntil = [](std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                         std::function<bool()> const& woken) {
      if (deadline == TimePoint::max()) return wake.wait(held, woken);
      wake.wait_until(held, deadline, woken);
    };
  if (!setup.draw)
    setup.draw = [] {
      thread_local std::mt19937 engine{std::random_device{}()};
      return std::uniform_real_distribution<double>(0.0, 1.0)(engine);
    };
  return setup;
}

NetworkLink::NetworkLink(NetworkOptions given) : setup(withDefaults(std::move(given))) {}

Joined NetworkLink::connect(std::string const& url, std::string const& token, RoomOptions const& room,
                            LinkEvents& sink) {
  {
    // The threads start under the lock, so a disconnect meanwhile either
    // finds them or stops connect here.
    std::lock_guard guard(lock);
    if (finished || events) return {};
    address = url;
    secret = token;
    reconnectFor = room.reconnectFor;
    events = &sink;
    sender = std::thread([this] { sendLoop(); });
    reconnector = std::thread([this] { reconnectLoop(); });
    player = std::thread([this] { playing.run(); });
  }
  auto joined = attempt(room.connectTimeout);
  if (!joined.ok) logLine(3, "the room host did not let the room join");
  return joined;
}

Result<Unit> NetworkLink::publish(TrackPublication::Info const& track, TrackPublishOptions const& options) {
  int const ceiling = std::min(options.audioMaxBitrate > 0 ? options.audioMaxBitrate : 128000, 128000);
  auto made = wire::Encoder::make(ceiling, options.dtx);
  if (!made) return detail::refusal(made.error().message);
  std::shared_ptr<wire::Encoder> encoder = std::move(made).value();
  std::lock_guard guard(lock);
  if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
  // Until the first datagram tells: ours as wire.h lays them out, with a
  // few bytes to spare.
  int const header = kNetworkHeader + 40 + static_cast<int>(track.sid.size());
  own.insert_or_assign(track.sid, SendingTrack(track, encoder, ceiling, header));
  sendControl(publishMessage(track));
  return Unit{};
}

Result<Unit> NetworkLink::unpublish(std::string const& sid) {
  std::lock_guard guard(lock);
  if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
  own.erase(sid);
  sendControl(json{{"type", "unpublish"}, {"sid", sid}});
  return Unit{};
}

Result<Unit> NetworkLink::setMuted(std::string const& sid, bool muted) {
  std::lock_guard guard(lock);
  if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
  auto it = own.find(sid);
  if (it == own.end()) return detail::refusal("no such track");
  it->second.info.muted = muted;
  sendControl(json{{"type", "mute"}, {"sid", sid}, {"muted", muted}});
  return Unit{};
}

void NetworkLink::disconnect() {
  std::unique_ptr<websocket::WebSocket> socket;
  std::unique_ptr<DatagramSocket> media;
  std::thread sending;
  std::thread reconnecting;
  std::thread playerThread;
  {
    // Once finished is set no connection is made and no thread started,
    // so what is taken here is all there is to stop.
    std::lock_guard guard(lock);
    if (finished) return;
    finished = true;
    socket = std::move(current);
    media = std::move(datagramSocket);
    hasMedia = false;
    sending = std::move(sender);
    reconnecting = std::move(reconnector);
    playerThread = std::move(player);
  }
  playing.stop();
  queueChanged.notify_all();
  joinChanged.notify_all();
  stateChanged.notify_all();
  if (socket) socket->stop(1000, "leaving");
  media.reset();
  if (reconnecting.joinable()) reconnecting.join();
  if (sending.joinable()) sending.join();
  if (playerThread.joinable()) playerThread.join();
}

LinkStats NetworkLink::stats() const {
  LinkStats out;
  playing.countInto(out);
  gate.countInto(out);
  std::lock_guard guard(lock);
  out.sendDropped = sendDropped;
  out.reportsRefused = reportsRefused;
  if (!own.empty()) out.sendBitrate = own.begin()->second.bitrate(hasMedia);
  return out;
}

// One connection to the host, up to the join's answer; the room is joined
// when it returns ok. Holds no lock.
Joined NetworkLink::attempt(milliseconds limit) {
  auto socket = setup.socket();
  socket->setMaxMessageSize(wire::kMaxMessage);
  // A connection on a network that went away says nothing: only silence
  // tells it, and the outage is then ridden out like any drop.
  socket->setIdleTimeout(kSilentFor);
  std::unique_ptr<websocket::WebSocket> old;
  std::unique_ptr<DatagramSocket> oldMedia;  // destroyed after the lock is let go
  std::unique_ptr<DatagramSocket> newMedia;
  std::unique_lock guard(lock);
  if (finished) return {};
  int const generation = ++generations;
  socket->setCallback([this, generation](websocket::Message const& m) { onMessage(generation, m); });
  joinAnswer.reset();
  currentClosed = false;
  old = std::move(current);
  current = std::move(socket);
  current->setUrl(address);
  current->start();
  guard.unlock();
  old.reset();  // a dead connection; its thread may wait for this lock
  guard.lock();
  waitUntil(guard, joinChanged, now() + limit, [&] { return finished || joinAnswer || currentClosed; });
  if (joinAnswer && joinAnswer->ok && !currentClosed && !finished) {
    // Each connection has datagrams of its own: a fresh socket (from a
    // fresh port: the network may have changed) and the key of this join.
    auto offered = std::exchange(joinMedia, std::nullopt);
    if (offered) {
      guard.unlock();
      newMedia = openMedia(*offered, generation);
      guard.lock();
    }
    if (!finished && !currentClosed && generation == generations.load()) {
      oldMedia = std::exchange(datagramSocket, std::move(newMedia));
      if (datagramSocket) {
        media = std::move(*offered);
        sentDatagrams = 0;
        self = joinAnswer->self.identity;
        if (auto hello = wire::sealHello({media.session, ++sentDatagrams}, media.key)) datagramSocket->send(hello.value());
      }
      hasMedia = datagramSocket != nullptr;
      phase = Phase::joined;
      joinedAt = now();
      auto answer = *joinAnswer;
      guard.unlock();
      // The player says hello from now on, whether anything is heard or
      // not: it may be waiting for a frame alone.
      playing.wake();
      return answer;
    }
  }
  if (!joinAnswer && !currentClosed && !finished) logLine(3, "the room host did not answer in time");
  auto stale = std::move(current);
  guard.unlock();
  if (stale) stale->stop(1000, "giving up");
  return {};
}

void NetworkLink::onMessage(int generation, websocket::Message const& message) {
  if (generation != generations.load()) return;
  switch (message.type) {
    case websocket::Message::Type::open: {
      std::lock_guard guard(lock);
      sendControl(json{{"type", "join"}, {"token", secret}});
      return;
    }
    case websocket::Message::Type::text: return onText(message.text);
    case websocket::Message::Type::binary: return onAudio(message.text);
    case websocket::Message::Type::close:
    case websocket::Message::Type::error: return onClosed(generation);
  }
}

void NetworkLink::onText(std::string const& body) {
  // The socket refuses longer messages; this holds for any socket.
  if (body.size() > wire::kMaxMessage) return warn(3, "a message from the room host is too long", "host");
  // Every string read here has its control and bidirectional characters
  // removed before a name or metadata reaches the room.
  auto message = parseBoundedJson(body);
  if (message.is_discarded() || !message.is_object()) return warn(3, "a message from the room host is not JSON", "host");
  auto const type = textOf(message, "type");
  if (type == "joined" || type == "refused") return onJoinAnswer(message, type == "joined");
  if (type == "disconnect") {
    auto reason = message.find("reason");
    std::lock_guard guard(lock);
    endReason = reason != message.end() && reason->is_number_integer() ? reason->get<int>() : reason::unknown;
    return;
  }
  if (phase != Phase::joined) return;
  onRoomEvent(message, type);
}

void NetworkLink::onJoinAnswer(json const& message, bool ok) {
  Joined answer;
  answer.ok = ok;
  if (answer.ok) {
    if (auto self = message.find("self"); self != message.end() && self->is_object()) answer.self = participantOf(*self);
    if (auto others = message.find("participants"); others != message.end() && others->is_array())
      for (auto const& who : *others)
        if (who.is_object() && !textOf(who, "identity").empty()) answer.others.push_back(participantOf(who));
  }
  std::unique_lock guard(lock);
  if (phase == Phase::joined) {
    // Refused after it joined: the host ended the connection. Told at
    // once, as any end the host gives a reason for; it would refuse the
    // same token again, so the room is not tried again here.
    if (ok) return;
    phase = Phase::closed;
    logLine(3, "the room host refused the room after it joined");
    events->disconnected(refusalOf(message));
    guard.unlock();
    stateChanged.notify_all();
    return;
  }
  joinAnswer = std::move(answer);
  joinMedia = ok ? mediaOf(message) : std::nullopt;
  if (!joinAnswer->ok) {
    phase = Phase::refused;
    refusal = refusalOf(message);
  }
  guard.unlock();
  joinChanged.notify_all();
}

void NetworkLink::onRoomEvent(json const& message, std::string const& type) {
  auto const identity = textOf(message, "identity");
  if (type == "participant_joined") {
    if (auto who = message.find("participant"); who != message.end() && who->is_object())
      if (!textOf(*who, "identity").empty()) events->participantJoined(participantOf(*who));
  } else if (type == "participant_left" && !identity.empty()) {
    playing.forget(identity);
    events->participantLeft(identity);
  } else if (type == "track_published" && !identity.empty()) {
    if (auto track = message.find("track"); track != message.end() && track->is_object() && !textOf(*track, "sid").empty())
      events->trackPublished(identity, trackOf(*track));
  } else if (type == "track_unpublished" && !identity.empty()) {
    events->trackUnpublished(identity, textOf(message, "sid"));
  } else if (type == "track_muted" && !identity.empty()) {
    auto muted = message.find("muted");
    if (muted != message.end() && muted->is_boolean()) events->trackMuted(identity, textOf(message, "sid"), muted->get<bool>());
  } else if (type == "metadata" && !identity.empty()) {
    events->metadataChanged(identity, textOf(message, "metadata"));
  } else if (type == "speakers") {
    std::vector<std::string> speakers;
    if (auto list = message.find("identities"); list != message.end() && list->is_array())
      for (auto const& entry : *list)
        if (entry.is_string()) speakers.push_back(entry.get<std::string>());
    events->activeSpeakers(speakers);
  } else {
    warn(2, "the room host sent a message of an unknown type", "host");
  }
}

// The connection ended. Only the reconnector starts connections and
// threads; this only tells it.
void NetworkLink::onClosed(int generation) {
  std::unique_lock guard(lock);
  if (finished || generation != generations.load()) return;
  currentClosed = true;
  if (phase != Phase::joined) {
    guard.unlock();
    joinChanged.notify_all();
    return;
  }
  if (endReason) {
    phase = Phase::closed;
    int const why = *endReason;
    events->disconnected(why);
    guard.unlock();
    stateChanged.notify_all();
    return;
  }
  // Dropped without a word: the reconnector tries again with the same
  // token.
  phase = Phase::reconnecting;
  droppedAt = now();
  guard.unlock();
  stateChanged.notify_all();
}

// Rides out each outage, from the first drop until a connection holds,
// the host refuses, the time runs out or the room leaves.
void NetworkLink::reconnectLoop() {
  std::unique_lock guard(lock);
  for (;;) {
    waitUntil(guard, stateChanged, TimePoint::max(), [&] { return finished || phase == Phase::reconnecting; });
    if (finished) return;
    // A connection that held a while forgets the drops before it.
    if (droppedAt - joinedAt >= kSteady) dropsInARow = 0;
    ++dropsInARow;
    events->reconnecting();
    auto const deadline = now() + reconnectFor;
    guard.unlock();
    bool const back = rideOut(deadline);
    guard.lock();
    if (back || finished || phase == Phase::closed) continue;
    int const why = phase == Phase::refused ? refusal : reason::unknown;
    phase = Phase::closed;
    events->disconnected(why);
  }
}

// True when the room is back (or leaving, or ended by the host); false
// when the host refused it or the time ran out.
bool NetworkLink::rideOut(TimePoint deadline) {
  for (;;) {
    {
      std::unique_lock guard(lock);
      auto const pause = pauseAfter(dropsInARow, setup.draw());
      waitUntil(guard, stateChanged, std::min(now() + pause, deadline), [&] { return finished; });
      if (finished) return true;
      if (now() >= deadline) return false;
    }
    auto const left = std::chrono::duration_cast<milliseconds>(deadline - now());
    auto joined = attempt(std::min<milliseconds>(kAttemptWait, std::max(left, milliseconds(1))));
    std::unique_lock guard(lock);
    if (finished || phase == Phase::closed) return true;
    if (phase == Phase::refused) return false;
    if (joined.ok && holds(guard, joined)) return true;
    ++dropsInARow;
  }
}

// The connection is back: the room learns who is there and the host what
// this side publishes. True when it held long enough to end the outage.
bool NetworkLink::holds(std::unique_lock<std::mutex>& guard, Joined const& joined) {
  for (auto const& who : joined.others) events->participantJoined(who);
  for (auto const& [sid, track] : own) sendControl(publishMessage(track.info));
  waitUntil(guard, stateChanged, now() + kHeld, [&] { return finished || phase != Phase::joined; });
  if (finished || phase == Phase::closed) return true;
  if (phase != Phase::joined) return false;
  events->reconnected();
  return true;
}

std::shared_ptr<Playout> NetworkLink::playout(std::string const& identity, std::string const& sid) {
  return playing.playout(identity, sid);
}

void NetworkLink::logLine(int level, std::string const& message) {
  if (events) events->log(level, message);
}

void NetworkLink::warn(int level, std::string const& message, std::string_view source) {
  auto const held = repeats.admit(message, source);
  if (!held) return;
  logLine(level, *held == 0 ? message : message + " (" + std::to_string(*held) + " more like it since the last)");
}

void NetworkLink::sendControl(json const& message) {
  if (current) current->send(message.dump());
}

std::unique_ptr<Link> makeNetworkLink(NetworkOptions options) { return std::make_unique<NetworkLink>(std::move(options)); }

}  // namespace talvoro::liveroom::detail
