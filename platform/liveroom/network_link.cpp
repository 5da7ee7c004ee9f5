// A room on a room host over our WebSocket layer: JSON control messages, and
// the microphone as Opus packets in sealed datagrams when the host offers
// them, in binary messages when not (wire.h). The microphone's rate on the
// wire follows the host's reports of the path from here (rate_control.h),
// and only those about this participant; what is
// heard goes through a jitter buffer per track and is played out every
// 10 ms (jitter_buffer.h), on the thread of the track's reader while one
// stream alone reads it, else on the link's own. A dropped connection is
// retried with the same token for a while, pausing longer after each drop
// in a row; the room hears of an outage once.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/bounded_json.h"
#include "base/encoding.h"
#include "base/repeat_limiter.h"
#include "platform/liveroom/datagram_socket.h"
#include "platform/liveroom/jitter_buffer.h"
#include "platform/liveroom/rate_control.h"
#include "platform/liveroom/replay_window.h"
#include "platform/liveroom/transport.h"
#include "platform/liveroom/wire.h"
#include "platform/websocket/websocket.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::liveroom::detail {
namespace {

using json = nlohmann::json;
using TimePoint = NetworkOptions::TimePoint;
using std::chrono::milliseconds;

constexpr std::size_t kSendQueue = 8;  // frames waiting to be encoded and sent
// A frame that waited this long to be sent is dropped: it would only delay
// the ones behind it.
constexpr auto kSendLate = milliseconds(60);
// The frames a sender takes together come a frame apart: this much after the
// last was due, the sender takes what came (the microphone paused).
constexpr auto kBatchSlack = milliseconds(5);
constexpr std::size_t kMaxDecoders = 256;
// How often a listener reports a sender's audio, and says hello to the host.
constexpr auto kReportEvery = milliseconds(200);
// A track whose reader plays it out is left to that reader this long after
// it last looked; a reader that stays away longer has the link play it.
constexpr auto kReaderHold = kReportEvery;
constexpr auto kHelloEvery = milliseconds(1000);
// Frames this quiet (-dBov) may be left out to shorten a jitter buffer.
constexpr std::uint8_t kQuietLevel = 40;
constexpr auto kAttemptWait = milliseconds(1000);
// The host answers pings: nothing heard for this long is a dead connection.
constexpr auto kSilentFor = milliseconds(6000);
// A connection back this long ends the outage: the room hears it is back.
constexpr auto kHeld = milliseconds(1000);
// A connection up this long forgets the drops before it: the next drop is
// retried at once again.
constexpr auto kSteady = milliseconds(30000);
constexpr auto kFirstPause = milliseconds(500);
constexpr auto kLongestPause = milliseconds(8000);

// The pause before trying again after `drops` drops or failed attempts in a
// row: none after the first, then doubling from half a second up to eight,
// each stretched by up to half again (`draw` in [0, 1)) so that the rooms of
// a host that went down do not all come back in step.
milliseconds pauseAfter(int drops, double draw) {
  if (drops <= 1) return milliseconds(0);
  auto const step = std::min(kFirstPause * (std::int64_t{1} << std::min(drops - 2, 5)), kLongestPause);
  return milliseconds(static_cast<std::int64_t>(static_cast<double>(step.count()) * (1.0 + 0.5 * draw)));
}

std::string text(json const& object, char const* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

TrackPublication::Info trackOf(json const& object) {
  TrackPublication::Info info;
  info.sid = text(object, "sid");
  info.name = text(object, "name");
  auto muted = object.find("muted");
  info.muted = muted != object.end() && muted->is_boolean() && muted->get<bool>();
  return info;
}

ParticipantInfo participantOf(json const& object) {
  ParticipantInfo who{text(object, "identity"), text(object, "name"), text(object, "metadata"), {}};
  if (auto tracks = object.find("tracks"); tracks != object.end() && tracks->is_array())
    for (auto const& track : *tracks)
      if (track.is_object() && !text(track, "sid").empty()) who.tracks.push_back(trackOf(track));
  return who;
}

// The datagrams a host offers one connection in its join answer.
struct Media {
  std::uint32_t session = 0;
  Bytes key;
};

std::optional<Media> mediaOf(json const& message) {
  auto media = message.find("media");
  if (media == message.end() || !media->is_object()) return std::nullopt;
  auto session = media->find("session");
  if (session == media->end() || !session->is_number_unsigned() || session->get<std::uint64_t>() > 0xffffffffu)
    return std::nullopt;
  auto key = fromBase64(text(*media, "key"));
  if (!key || key->size() != wire::kKeyBytes) return std::nullopt;
  return Media{static_cast<std::uint32_t>(session->get<std::uint64_t>()), std::move(*key)};
}

std::uint32_t clockMs(TimePoint at) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count() & 0xffffffff);
}

class NetworkLink;

// What a track's play-out reaches the link through: none once it is gone.
struct Anchor {
  std::mutex lock;
  NetworkLink* link = nullptr;
};

using TrackKey = std::pair<std::string, std::string>;  // identity, sid

class TrackPlayout final : public Playout {
 public:
  TrackPlayout(std::shared_ptr<Anchor> anchor, TrackKey key, NetworkOptions::Wait wait)
      : anchor(std::move(anchor)), key(std::move(key)), wait(std::move(wait)) {}
  std::optional<TimePoint> park(std::weak_ptr<PlayoutWaiter> waiter) override;
  std::vector<AudioFrame> play() override;
  void release() override;
  void waitUntil(std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) override {
    wait(held, wake, deadline, woken);
  }

 private:
  std::shared_ptr<Anchor> const anchor;
  TrackKey const key;
  NetworkOptions::Wait const wait;
};

class NetworkLink final : public Link {
 public:
  explicit NetworkLink(NetworkOptions given) : setup(std::move(given)) {
    anchor->link = this;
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
  }
  ~NetworkLink() override { disconnect(); }

  Joined connect(std::string const& url, std::string const& token, RoomOptions const& room,
                 LinkEvents& sink) override {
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
      player = std::thread([this] { playLoop(); });
    }
    auto joined = attempt(room.connectTimeout);
    if (!joined.ok) logLine(3, "the room host did not let the room join");
    return joined;
  }

  Result<Unit> publish(TrackPublication::Info const& track, TrackPublishOptions const& options) override {
    int const ceiling = std::min(options.audioMaxBitrate > 0 ? options.audioMaxBitrate : 128000, 128000);
    auto made = wire::Encoder::make(ceiling, options.dtx);
    if (!made) return detail::refusal(made.error().message);
    std::shared_ptr<wire::Encoder> encoder = std::move(made).value();
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
    // Until the first datagram tells: ours as wire.h lays them out, with a
    // few bytes to spare.
    int const header = kNetworkHeader + 40 + static_cast<int>(track.sid.size());
    own.insert_or_assign(track.sid, Own{track, encoder, ceiling, RateController(wireBounds(ceiling, header)), 0, header, 0, std::nullopt});
    sendControl(publishMessage(track));
    return Unit{};
  }

  Result<Unit> unpublish(std::string const& sid) override {
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
    own.erase(sid);
    sendControl(json{{"type", "unpublish"}, {"sid", sid}});
    return Unit{};
  }

  Result<Unit> setMuted(std::string const& sid, bool muted) override {
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) return detail::refusal("the room is not connected");
    auto it = own.find(sid);
    if (it == own.end()) return detail::refusal("no such track");
    it->second.info.muted = muted;
    sendControl(json{{"type", "mute"}, {"sid", sid}, {"muted", muted}});
    return Unit{};
  }

  Result<bool> sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) override {
    if (frame.sampleRate != wire::kSampleRate || frame.numChannels != wire::kChannels ||
        frame.samplesPerChannel != wire::kFrameSamples)
      return detail::refusal("an audio frame is 10 ms of 48 kHz stereo");
    std::unique_lock guard(lock);
    if (!queueChanged.wait_for(guard, wait, [&] { return finished || outgoing.size() < kSendQueue; })) return false;
    if (finished) return true;
    outgoing.push_back({sid, frame.data, now()});
    // The sender is woken once as many frames wait as it takes together;
    // woken after the lock is let go, it does not wake only to wait for it.
    bool const wake = outgoing.size() >= senderWants;
    guard.unlock();
    if (wake) queueChanged.notify_all();
    return true;
  }

  void disconnect() override {
    {
      // No reader plays a track out from here on.
      std::lock_guard guard(anchor->lock);
      anchor->link = nullptr;
    }
    std::unique_ptr<websocket::WebSocket> socket;
    std::unique_ptr<DatagramSocket> media;
    std::thread sending;
    std::thread reconnecting;
    std::thread playing;
    {
      // Once finished is set no connection is made and no thread started,
      // so what is taken here is all there is to stop.
      std::lock_guard guard(lock);
      if (finished) return;
      finished = true;
      socket = std::move(current);
      media = std::move(datagrams);
      hasMedia = false;
      sending = std::move(sender);
      reconnecting = std::move(reconnector);
      playing = std::move(player);
    }
    {
      std::lock_guard guard(playLock);
      playerStop = true;
    }
    playChanged.notify_all();
    queueChanged.notify_all();
    joinChanged.notify_all();
    stateChanged.notify_all();
    if (socket) socket->stop(1000, "leaving");
    media.reset();
    if (reconnecting.joinable()) reconnecting.join();
    if (sending.joinable()) sending.join();
    if (playing.joinable()) playing.join();
  }

  std::shared_ptr<Playout> playout(std::string const& identity, std::string const& sid) override {
    return std::make_shared<TrackPlayout>(anchor, TrackKey{identity, sid}, setup.waitUntil);
  }

  // A track's reader waits for its next frame (TrackPlayout, under the
  // anchor's lock).
  std::optional<TimePoint> parkReader(TrackKey const& key, std::weak_ptr<PlayoutWaiter> waiter) {
    std::lock_guard guard(playLock);
    auto found = incoming.find(key);
    if (found == incoming.end()) return std::nullopt;
    auto& in = *found->second;
    in.readerUntil = now() + kReaderHold;
    in.parked = std::move(waiter);
    auto const due = in.buffer.due();
    in.parkedFor = due.value_or(TimePoint::max());
    return due;
  }

  // The frames of the track due by now, for its reader.
  std::vector<AudioFrame> playFor(TrackKey const& key) {
    std::vector<AudioFrame> out;
    std::lock_guard guard(playLock);
    auto found = incoming.find(key);
    if (found == incoming.end()) return out;
    auto& in = *found->second;
    auto const at = now();
    in.readerUntil = at + kReaderHold;
    while (auto step = in.buffer.next(at))
      if (auto samples = play(in, *step))
        out.emplace_back(std::move(*samples), wire::kSampleRate, wire::kChannels, wire::kFrameSamples);
    return out;
  }

  // The track's reader is gone: the player plays it out from now on.
  void releaseReader(TrackKey const& key) {
    {
      std::lock_guard guard(playLock);
      auto found = incoming.find(key);
      if (found == incoming.end()) return;
      auto& in = *found->second;
      in.readerUntil = TimePoint::min();
      in.parked.reset();
      in.parkedFor = TimePoint::max();
      auto const due = in.buffer.due();
      if (!due || *due >= playerWaits) return;
      playWoken = true;
    }
    playChanged.notify_all();
  }

  LinkStats stats() const override {
    LinkStats out;
    {
      std::lock_guard guard(playLock);
      auto add = [&](JitterBuffer::Counts const& c) {
        out.played += c.played;
        out.recovered += c.recovered;
        out.concealed += c.concealed;
        out.stretched += c.stretched;
        out.skipped += c.skipped;
        out.late += c.late;
      };
      add(forgotten);
      for (auto const& [key, in] : incoming) add(in->buffer.counts());
    }
    {
      std::lock_guard guard(windowLock);
      auto const& counts = window.counts();
      out.datagramsGood = counts.good;
      out.datagramsLate = counts.late;
      out.datagramsLost = counts.lost;
      out.datagramsReplayed = counts.replayed;
      out.datagramsForeign = foreignDatagrams;
    }
    std::lock_guard guard(lock);
    out.sendDropped = sendDropped;
    out.reportsRefused = reportsRefused;
    if (!own.empty()) out.sendBitrate = bitrateOf(own.begin()->second);
    return out;
  }

 private:
  enum class Phase { connecting, joined, reconnecting, refused, closed };
  struct Own {
    TrackPublication::Info info;
    std::shared_ptr<wire::Encoder> encoder;
    int ceiling = 128000;
    RateController controller;  // on the wire
    int lossPercent = 0;  // the path's, from the last report
    int headerBytes = 0;  // what a datagram costs beyond its frames
    // Sent on the wire since the last report, from when.
    std::uint64_t sentBytes = 0;
    std::optional<TimePoint> sentSince;
  };
  struct Outgoing {
    std::string sid;
    std::vector<std::int16_t> samples;
    TimePoint queuedAt;
  };
  // A remote track's audio on its way to be played.
  struct Incoming {
    JitterBuffer buffer;
    wire::Decoder decoder;
    PathMeter meter;
    bool metered = false;  // it came in datagrams, and is reported on
    // Its reader plays it out until then (TrackPlayout), waiting for a
    // frame due at parkedFor, and is kicked for one due sooner.
    TimePoint readerUntil = TimePoint::min();
    std::weak_ptr<PlayoutWaiter> parked;
    TimePoint parkedFor = TimePoint::max();
  };

  // What the rate on the wire buys now. Under lock.
  static WireShare shareOf(Own const& track) {
    return liveroom::shareOf(track.controller.bitrate(), track.headerBytes, track.ceiling);
  }
  // Without datagrams there are no reports to follow: the ceiling, as
  // asked. Under lock.
  int bitrateOf(Own const& track) const { return hasMedia ? shareOf(track).audioBitrate : track.ceiling; }

  static json publishMessage(TrackPublication::Info const& track) {
    return json{{"type", "publish"}, {"sid", track.sid}, {"name", track.name}, {"muted", track.muted}};
  }

  void logLine(int level, std::string const& message) {
    if (events) events->log(level, message);
  }

  // A warning the host can cause as often as it sends: logged at most once
  // a minute for each source, with how many like it were left out.
  void warn(int level, std::string const& message, std::string_view source) {
    auto const held = repeats.admit(message, source);
    if (!held) return;
    logLine(level, *held == 0 ? message : message + " (" + std::to_string(*held) + " more like it since the last)");
  }

  TimePoint now() const { return setup.now(); }

  // Waits with `guard` held until `deadline` or until `woken` holds.
  void waitUntil(std::unique_lock<std::mutex>& guard, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) {
    setup.waitUntil(guard, wake, deadline, woken);
  }

  // One connection to the host, up to the join's answer; the room is joined
  // when it returns ok. Holds no lock.
  Joined attempt(milliseconds limit) {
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
        oldMedia = std::exchange(datagrams, std::move(newMedia));
        if (datagrams) {
          media = std::move(*offered);
          sentDatagrams = 0;
          self = joinAnswer->self.identity;
          if (auto hello = wire::sealHello({media.session, ++sentDatagrams}, media.key)) datagrams->send(hello.value());
        }
        hasMedia = datagrams != nullptr;
        phase = Phase::joined;
        joinedAt = now();
        auto answer = *joinAnswer;
        guard.unlock();
        // The player says hello from now on, whether anything is heard or
        // not: it may be waiting for a frame alone.
        wakePlayer();
        return answer;
      }
    }
    if (!joinAnswer && !currentClosed && !finished) logLine(3, "the room host did not answer in time");
    auto stale = std::move(current);
    guard.unlock();
    if (stale) stale->stop(1000, "giving up");
    return {};
  }

  // Datagrams to the host's WebSocket address; none (audio goes over the
  // WebSocket) when they cannot be had. Holds no lock.
  std::unique_ptr<DatagramSocket> openMedia(Media const& offered, int generation) {
    auto const url = websocket::parseUrl(address);
    if (!url) return nullptr;
    {
      // Datagrams from here on are this connection's, counted afresh.
      std::lock_guard guard(windowLock);
      window.restart();
      windowGeneration = generation;
    }
    auto opened = DatagramSocket::open(
        url->host, url->port, [this, generation, session = offered.session, key = offered.key](std::string_view datagram) {
          onDatagram(generation, session, key, datagram);
        });
    if (!opened) {
      logLine(3, "audio goes over the room's connection: " + opened.error().message);
      return nullptr;
    }
    return std::move(opened).value();
  }

  void sendControl(json const& message) {  // under lock
    if (current) current->send(message.dump());
  }

  void onMessage(int generation, websocket::Message const& message) {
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

  void onText(std::string const& body) {
    // The socket refuses longer messages; this holds for any socket.
    if (body.size() > wire::kMaxMessage) return warn(3, "a message from the room host is too long", "host");
    // Every string read here has its control and bidirectional characters
    // removed before a name or metadata reaches the room.
    auto message = parseBoundedJson(body);
    if (message.is_discarded() || !message.is_object()) return warn(3, "a message from the room host is not JSON", "host");
    auto const type = text(message, "type");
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

  void onJoinAnswer(json const& message, bool ok) {
    Joined answer;
    answer.ok = ok;
    if (answer.ok) {
      if (auto self = message.find("self"); self != message.end() && self->is_object()) answer.self = participantOf(*self);
      if (auto others = message.find("participants"); others != message.end() && others->is_array())
        for (auto const& who : *others)
          if (who.is_object() && !text(who, "identity").empty()) answer.others.push_back(participantOf(who));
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

  // The reason a refusal gives, in the room's numbering; a refusal that
  // gives none is a failed join.
  static int refusalOf(json const& message) {
    auto reason = message.find("reason");
    return reason != message.end() && reason->is_number_integer() ? reason->get<int>() : reason::joinFailure;
  }

  void onRoomEvent(json const& message, std::string const& type) {
    auto const identity = text(message, "identity");
    if (type == "participant_joined") {
      if (auto who = message.find("participant"); who != message.end() && who->is_object())
        if (!text(*who, "identity").empty()) events->participantJoined(participantOf(*who));
    } else if (type == "participant_left" && !identity.empty()) {
      forgetDecoders(identity);
      events->participantLeft(identity);
    } else if (type == "track_published" && !identity.empty()) {
      if (auto track = message.find("track"); track != message.end() && track->is_object() && !text(*track, "sid").empty())
        events->trackPublished(identity, trackOf(*track));
    } else if (type == "track_unpublished" && !identity.empty()) {
      events->trackUnpublished(identity, text(message, "sid"));
    } else if (type == "track_muted" && !identity.empty()) {
      auto muted = message.find("muted");
      if (muted != message.end() && muted->is_boolean()) events->trackMuted(identity, text(message, "sid"), muted->get<bool>());
    } else if (type == "metadata" && !identity.empty()) {
      events->metadataChanged(identity, text(message, "metadata"));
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

  void forgetDecoders(std::string const& identity) {
    std::lock_guard guard(playLock);
    for (auto it = incoming.begin(); it != incoming.end();) {
      if (it->first.first != identity) {
        ++it;
        continue;
      }
      forget(it->second->buffer.counts());
      it = incoming.erase(it);
    }
  }

  void forget(JitterBuffer::Counts const& c) {  // under playLock
    forgotten.played += c.played;
    forgotten.recovered += c.recovered;
    forgotten.concealed += c.concealed;
    forgotten.stretched += c.stretched;
    forgotten.skipped += c.skipped;
    forgotten.late += c.late;
  }

  // Frames heard, into their track's jitter buffer; `sent` for the reports
  // when they came in a datagram.
  void hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
            std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent, bool redundant) {
    for (auto const& frame : frames)
      if (!wire::isFrame(frame)) return warn(3, "an audio packet from the room host does not decode", identity);
    auto const at = now();
    std::shared_ptr<PlayoutWaiter> reader;
    {
      std::lock_guard guard(playLock);
      // A host naming ever new senders must not grow this without end.
      if (incoming.size() >= kMaxDecoders && !incoming.count({identity, sid})) {
        for (auto const& [key, in] : incoming) forget(in->buffer.counts());
        incoming.clear();
      }
      auto& in = incoming[{identity, sid}];
      if (!in) in = std::make_unique<Incoming>();
      for (std::size_t i = 0; i < frames.size(); ++i) {
        auto const number = sequence + static_cast<std::uint32_t>(i);
        in->buffer.push(number, std::move(frames[i]), at, redundant, level >= kQuietLevel);
        if (sent) in->meter.arrived(number, *sent, at);
      }
      in->metered = in->metered || sent.has_value();
      // Whoever plays the track out wakes for this only when it is due
      // sooner than what it waits for: most frames are due after the one
      // it waits for.
      auto const due = in->buffer.due();
      if (!due) return;
      if (in->readerUntil > at) {
        if (*due >= in->parkedFor) return;
        in->parkedFor = *due;
        reader = in->parked.lock();
      }
      if (!reader) {
        // No reader waits: the player plays it once the reader's hold ends.
        if (std::max(*due, in->readerUntil) >= playerWaits) return;
        playWoken = true;
      }
    }
    if (reader) reader->kick();
    else playChanged.notify_all();
  }

  void onAudio(std::string const& bytes) {
    if (phase.load() != Phase::joined) return;
    auto audio = wire::decodeAudio(bytes);
    if (!audio) return warn(3, "an audio message from the room host is malformed", "host");
    // Nothing is lost on the WebSocket, and so nothing carried twice.
    hear(audio->identity, audio->sid, audio->sequence, {std::move(audio->packet)}, audio->level, std::nullopt, false);
  }

  // A datagram from the host, on its socket's thread.
  void onDatagram(int generation, std::uint32_t session, Bytes const& key, std::string_view datagram) {
    if (generation != generations.load() || phase.load() != Phase::joined) return;
    auto const kind = wire::opened(datagram, key);
    if (!kind) return warn(3, "a datagram from the room host is not sealed with this room's key", "datagrams");
    if (!admit(generation, session, datagram)) return;
    if (*kind == 'M') {
      auto audio = wire::readAudio(datagram);
      if (!audio || audio->identity.empty()) return warn(3, "an audio message from the room host is malformed", "host");
      hear(audio->identity, audio->sid, audio->sequence, std::move(audio->frames), audio->level, audio->sent,
           audio->redundant);
    } else if (*kind == 'R') {
      auto report = wire::readReport(datagram);
      if (!report) return warn(3, "a report from the room host is malformed", "host");
      std::lock_guard guard(lock);
      // The host's word on this participant's own path, and nobody's else.
      if (self.empty() || report->identity != self) {
        ++reportsRefused;
        return warn(3, "a report from the room host is about another participant", "reports");
      }
      auto track = own.find(report->sid);
      if (track == own.end()) return;
      double const loss = report->loss / 255.0;
      auto const at = now();
      auto& sending = track->second;
      int sent = 0;
      if (sending.sentSince && at > *sending.sentSince)
        sent = static_cast<int>(std::min<std::uint64_t>(
            sending.sentBytes * 8 * 1000 /
                static_cast<std::uint64_t>(std::max<std::int64_t>(
                    std::chrono::duration_cast<milliseconds>(at - *sending.sentSince).count(), 1)),
            1u << 30));
      sending.sentBytes = 0;
      sending.sentSince = at;
      sending.controller.report({loss, milliseconds(report->queueingMs)}, sent, at);
      // Redundancy for the loss that goes on, not for one report's.
      track->second.lossPercent = static_cast<int>(track->second.controller.loss() * 100.0 + 0.5);
    }
  }

  struct Heard {
    std::string identity;
    std::string sid;
    std::vector<std::int16_t> samples;
  };

  // Plays out every remote track's jitter buffer, 10 ms at a time, and
  // tells the host how each came.
  void playLoop() {
    std::unique_lock guard(playLock);
    auto nextReport = now() + kReportEvery;
    auto nextHello = now() + kHelloEvery;
    bool hadMedia = false;
    for (;;) {
      // A connection with datagrams just came (the join said hello): the
      // next hello and report are due a while from now.
      if (hasMedia && !hadMedia) {
        nextReport = now() + kReportEvery;
        nextHello = now() + kHelloEvery;
      }
      hadMedia = hasMedia;
      auto deadline = TimePoint::max();
      // A track its reader plays out is looked at once the reader's hold
      // ends, unless the reader looked again.
      for (auto const& [key, in] : incoming)
        if (auto due = in->buffer.due()) deadline = std::min(deadline, std::max(*due, in->readerUntil));
      if (hasMedia) deadline = std::min({deadline, nextReport, nextHello});
      // Without datagrams and with nothing to play this waits as the
      // sender does, outside the link's clock: only a frame heard can give
      // it work.
      auto const woken = [&] { return playerStop || playWoken; };
      playerWaits = deadline;
      if (deadline == TimePoint::max()) playChanged.wait(guard, woken);
      else waitUntil(guard, playChanged, deadline, woken);
      if (playerStop) return;
      playWoken = false;
      // Busy: what is heard meanwhile is seen when it looks again.
      playerWaits = TimePoint::min();
      auto const at = now();
      std::vector<Heard> heard;
      for (auto& [key, in] : incoming) {
        if (at < in->readerUntil) continue;  // its reader plays it out
        while (auto step = in->buffer.next(at))
          if (auto samples = play(*in, *step)) heard.push_back({key.first, key.second, std::move(*samples)});
      }
      std::vector<wire::ReportDatagram> reports;
      if (hasMedia && at >= nextReport) {
        for (auto& [key, in] : incoming)
          if (in->metered)
            if (auto report = in->meter.report())
              reports.push_back({0, key.first, key.second, static_cast<std::uint8_t>(report->loss * 255.0 + 0.5),
                                 static_cast<std::uint16_t>(std::min<std::int64_t>(report->queueing.count(), 65535))});
        nextReport = at + kReportEvery;
      }
      bool const hello = hasMedia && at >= nextHello;
      if (hello) nextHello = at + kHelloEvery;
      guard.unlock();
      for (auto& h : heard)
        events->audio(h.identity, h.sid,
                      AudioFrame(std::move(h.samples), wire::kSampleRate, wire::kChannels, wire::kFrameSamples));
      if (!reports.empty() || hello) sendDatagrams(reports, hello);
      guard.lock();
    }
  }

  // Whether a datagram that verified is taken: one naming another session,
  // or one taken before (a replay), changes nothing heard.
  bool admit(int generation, std::uint32_t session, std::string_view datagram) {
    std::lock_guard guard(windowLock);
    if (generation != windowGeneration) return false;
    if (wire::sessionOf(datagram) != session) {
      ++foreignDatagrams;
      return false;
    }
    auto const counter = wire::counterOf(datagram);
    return counter && window.admit(*counter) != ReplayWindow::Verdict::replayed;
  }

  void wakePlayer() {
    {
      std::lock_guard guard(playLock);
      playWoken = true;
    }
    playChanged.notify_all();
  }

  static std::optional<std::vector<std::int16_t>> play(Incoming& in, JitterBuffer::Step const& step) {
    switch (step.kind) {
      case JitterBuffer::Step::Kind::play:
        if (auto samples = in.decoder.decode(step.packet)) return samples;
        return in.decoder.conceal();
      case JitterBuffer::Step::Kind::recover:
        if (auto samples = in.decoder.recover(step.packet)) return samples;
        return in.decoder.conceal();
      case JitterBuffer::Step::Kind::conceal: return in.decoder.conceal();
    }
    return std::nullopt;
  }

  void sendDatagrams(std::vector<wire::ReportDatagram> reports, bool hello) {
    std::lock_guard guard(lock);
    if (!datagrams || phase != Phase::joined) return;
    for (auto& report : reports) {
      report.session = media.session;
      report.counter = ++sentDatagrams;
      auto sealed = wire::sealReport(report, media.key);
      if (!sealed) return logLine(3, "a report was not sent: " + sealed.error().message);
      datagrams->send(sealed.value());
    }
    if (!hello) return;
    auto sealed = wire::sealHello({media.session, ++sentDatagrams}, media.key);
    if (!sealed) return logLine(3, "a report was not sent: " + sealed.error().message);
    datagrams->send(sealed.value());
  }

  // The connection ended. Only the reconnector starts connections and
  // threads; this only tells it.
  void onClosed(int generation) {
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
  void reconnectLoop() {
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
  bool rideOut(TimePoint deadline) {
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
  bool holds(std::unique_lock<std::mutex>& guard, Joined const& joined) {
    for (auto const& who : joined.others) events->participantJoined(who);
    for (auto const& [sid, track] : own) sendControl(publishMessage(track.info));
    waitUntil(guard, stateChanged, now() + kHeld, [&] { return finished || phase != Phase::joined; });
    if (finished || phase == Phase::closed) return true;
    if (phase != Phase::joined) return false;
    events->reconnected();
    return true;
  }

  // What the sender keeps of each track between frames.
  struct Packing {
    std::uint32_t sequence = 0;  // the last frame's
    int bitrate = 0;             // the encoder's now
    int perDatagram = 2;         // frames
    int lossPercent = 0;
    std::vector<std::string> frames;  // encoded, not yet sent
    bool redundant = true;            // each of them carries the one before it
    std::uint8_t level = wire::kSilent;
    TimePoint since{};  // when the first of them was taken
  };

  // How many frames the sender takes at a time: those that share the
  // datagram being filled, so that it wakes once a datagram instead of once
  // a frame. Alone over the WebSocket, or with several tracks, one. Under
  // lock.
  std::size_t framesWanted(std::map<std::string, Packing> const& tracks) const {
    if (!datagrams || own.size() != 1) return 1;
    auto const& [sid, track] = *own.begin();
    auto const packing = tracks.find(sid);
    std::size_t const held = packing == tracks.end() ? 0 : packing->second.frames.size();
    auto const whole = static_cast<std::size_t>(shareOf(track).frames);
    return whole > held ? whole - held : 1;
  }

  // Waits with `guard` held until frames are to be taken: as many as are
  // wanted, or whatever came once the last of them is overdue (the
  // microphone paused: with none, the next frame alone wakes the sender).
  // False once the link is finished.
  bool awaitFrames(std::unique_lock<std::mutex>& guard, std::map<std::string, Packing> const& tracks,
                   TimePoint& lastTaken) {
    std::size_t const wanted = framesWanted(tracks);
    if (wanted > 1 && lastTaken != TimePoint::min() && outgoing.size() < wanted && !finished) {
      // Frames come every 10 ms, so those wanted have come well before this.
      auto const overdue = lastTaken + JitterBuffer::kFrame * static_cast<int>(wanted) + kBatchSlack;
      senderWants = wanted;
      waitUntil(guard, queueChanged, overdue, [&] { return finished || outgoing.size() >= wanted; });
      senderWants = 1;
      if (outgoing.empty()) lastTaken = TimePoint::min();
      return !finished;
    }
    if (outgoing.empty()) lastTaken = TimePoint::min();
    queueChanged.wait(guard, [&] { return finished || !outgoing.empty(); });
    return !finished;
  }

  void sendLoop() {
    std::map<std::string, Packing> tracks;
    // When the last frame taken was queued, while more are expected; min: none.
    auto lastTaken = TimePoint::min();
    for (;;) {
      Outgoing next;
      std::shared_ptr<wire::Encoder> encoder;
      int bitrate = 0;
      int perDatagram = 2;
      int lossPercent = 0;
      {
        std::unique_lock guard(lock);
        if (!awaitFrames(guard, tracks, lastTaken)) return;
        if (outgoing.empty()) continue;
        next = std::move(outgoing.front());
        // Only a full queue has callers waiting for room.
        if (outgoing.size() == kSendQueue) queueChanged.notify_all();
        outgoing.pop_front();
        auto it = own.find(next.sid);
        if (it == own.end() || it->second.info.muted) continue;
        if (now() - next.queuedAt > kSendLate) {
          ++sendDropped;
          continue;
        }
        encoder = it->second.encoder;
        bitrate = bitrateOf(it->second);
        perDatagram = shareOf(it->second).frames;
        lossPercent = it->second.lossPercent;
        lastTaken = next.queuedAt;
      }
      auto& track = tracks[next.sid];
      if (track.bitrate != bitrate) encoder->setBitrate(bitrate);
      if (track.lossPercent != lossPercent) encoder->setExpectedLoss(lossPercent);
      track.bitrate = bitrate;
      track.perDatagram = perDatagram;
      track.lossPercent = lossPercent;
      auto packet = encoder->encode(next.samples);
      auto sent = packet ? send(next.sid, track, std::move(packet).value(), wire::levelOf(next.samples), next.queuedAt)
                         : Result<Unit>(std::move(packet).error());
      if (!sent) logLine(3, "a frame was not sent: " + sent.error().message);
    }
  }

  // One encoded frame out: alone over the WebSocket, or in a datagram with
  // as many as the bitrate asks for.
  Result<Unit> send(std::string const& sid, Packing& track, std::string packet, std::uint8_t level, TimePoint taken) {
    std::lock_guard guard(lock);
    if (!current || phase != Phase::joined) {
      track.frames.clear();
      return Unit{};
    }
    if (!datagrams) {
      auto message = wire::encodeAudio({++track.sequence, level, {}, sid, std::move(packet)});
      if (!message) return std::move(message).error();
      current->sendBinary(message.value());
      return Unit{};
    }
    // A frame held back longer than a frame's time (the track was muted,
    // or frames stopped coming) goes on alone.
    if (!track.frames.empty() && taken - track.since > milliseconds(15)) {
      if (auto flushed = flush(sid, track); !flushed) return flushed;
    }
    ++track.sequence;
    if (track.frames.empty()) {
      track.since = taken;
      track.level = wire::kSilent;
      track.redundant = true;
    }
    // The encoder carries the frame before only when it expects loss, and
    // only in its speech coder's packets.
    track.redundant = track.redundant && track.lossPercent > 0 && wire::carriesRedundancy(packet);
    track.frames.push_back(std::move(packet));
    track.level = std::min(track.level, level);
    if (static_cast<int>(track.frames.size()) >= track.perDatagram) return flush(sid, track);
    return Unit{};
  }

  Result<Unit> flush(std::string const& sid, Packing& track) {  // under lock
    auto const first = track.sequence + 1 - static_cast<std::uint32_t>(track.frames.size());
    std::size_t payload = 0;
    for (auto const& frame : track.frames) payload += frame.size();
    wire::AudioDatagram audio{media.session, first, clockMs(now()), track.level, {}, sid, std::move(track.frames),
                              track.redundant, ++sentDatagrams};
    track.frames.clear();
    auto sealing = wire::sealAudio(audio, media.key);
    if (!sealing) return std::move(sealing).error();
    auto const& sealed = sealing.value();
    datagrams->send(sealed);
    // What went on the wire, headers and all, for the rate it is steered by.
    if (auto sending = own.find(sid); sending != own.end()) {
      auto const bytes = sealed.size() + kNetworkHeader;
      sending->second.headerBytes = static_cast<int>(bytes - payload);
      sending->second.sentBytes += bytes;
      if (!sending->second.sentSince) sending->second.sentSince = now();
    }
    return Unit{};
  }

  NetworkOptions setup;
  mutable std::mutex lock;
  std::condition_variable joinChanged;
  std::condition_variable queueChanged;
  std::string address;
  std::string secret;  // the token: sent to the host, never logged
  std::condition_variable stateChanged;  // the phase, for the reconnector
  milliseconds reconnectFor{5000};
  LinkEvents* events = nullptr;
  std::unique_ptr<websocket::WebSocket> current;
  std::atomic<int> generations{0};  // written under the lock
  std::optional<Joined> joinAnswer;
  bool currentClosed = false;  // the current connection ended
  std::optional<int> endReason;
  int refusal = reason::joinFailure;  // the last refusal's reason
  std::atomic<Phase> phase{Phase::connecting};
  bool finished = false;
  TimePoint joinedAt{};
  TimePoint droppedAt{};
  int dropsInARow = 0;  // drops and failed attempts, until a connection stays up
  std::map<std::string, Own> own;
  std::deque<Outgoing> outgoing;
  std::size_t senderWants = 1;  // frames queued before the sender is woken
  std::uint64_t sendDropped = 0;
  std::uint64_t reportsRefused = 0;  // about another participant
  std::optional<Media> joinMedia;  // offered in the join answer
  Media media;                     // the current connection's
  std::string self;                // this participant's identity, as the host granted it
  std::unique_ptr<DatagramSocket> datagrams;
  std::uint32_t sentDatagrams = 0;    // on the current connection
  std::atomic<bool> hasMedia{false};  // written under the lock
  mutable std::mutex windowLock;      // guards the three below
  ReplayWindow window;                // of the newest connection with datagrams
  int windowGeneration = 0;
  std::uint64_t foreignDatagrams = 0;
  std::thread sender;
  std::thread reconnector;
  std::thread player;
  RepeatLimiter repeats{{.period = std::chrono::minutes(1), .maxSources = 256, .now = [this] { return now(); }}};
  mutable std::mutex playLock;  // guards what the player plays
  std::condition_variable playChanged;
  bool playWoken = false;
  bool playerStop = false;
  TimePoint playerWaits = TimePoint::max();  // the deadline the player waits for
  std::map<TrackKey, std::unique_ptr<Incoming>> incoming;
  JitterBuffer::Counts forgotten;  // of tracks no longer held
  std::shared_ptr<Anchor> const anchor = std::make_shared<Anchor>();
};

std::optional<Playout::TimePoint> TrackPlayout::park(std::weak_ptr<PlayoutWaiter> waiter) {
  std::lock_guard guard(anchor->lock);
  if (!anchor->link) return std::nullopt;
  return anchor->link->parkReader(key, std::move(waiter));
}

std::vector<AudioFrame> TrackPlayout::play() {
  std::lock_guard guard(anchor->lock);
  if (!anchor->link) return {};
  return anchor->link->playFor(key);
}

void TrackPlayout::release() {
  std::lock_guard guard(anchor->lock);
  if (anchor->link) anchor->link->releaseReader(key);
}

}  // namespace

std::unique_ptr<Link> makeNetworkLink(NetworkOptions options) { return std::make_unique<NetworkLink>(std::move(options)); }

}  // namespace talvoro::liveroom::detail
