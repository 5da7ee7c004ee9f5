// A room on a room host over our WebSocket layer: JSON control messages, and
// the microphone as Opus packets in binary messages (wire.h). A dropped
// connection is retried with the same token for a while.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/liveroom/transport.h"
#include "platform/liveroom/wire.h"
#include "platform/websocket/websocket.h"

namespace talvoro::liveroom::detail {
namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSendQueue = 8;  // frames waiting to be encoded and sent
constexpr std::size_t kMaxDecoders = 256;
constexpr auto kAttemptWait = std::chrono::milliseconds(1000);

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

class NetworkLink final : public Link {
 public:
  explicit NetworkLink(NetworkOptions options) : options(std::move(options)) {
    if (!this->options.socket) this->options.socket = [] { return websocket::makeWebSocket(); };
  }
  ~NetworkLink() override { disconnect(); }

  Joined connect(std::string const& url, std::string const& token, RoomOptions const& options,
                 LinkEvents& sink) override {
    {
      std::lock_guard guard(lock);
      address = url;
      secret = token;
      reconnectFor = options.reconnectFor;
      events = &sink;
    }
    sender = std::thread([this] { sendLoop(); });
    auto joined = attempt(options.connectTimeout);
    if (!joined.ok) {
      logLine(3, "the room host did not let the room join");
      return joined;
    }
    return joined;
  }

  void publish(TrackPublication::Info const& track, TrackPublishOptions const& options) override {
    auto encoder = std::make_shared<wire::Encoder>(options.audioMaxBitrate > 0 ? options.audioMaxBitrate : 128000,
                                                   options.dtx);
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) throw std::runtime_error("the room is not connected");
    own[track.sid] = Own{track, encoder};
    sendControl(publishMessage(track));
  }

  void unpublish(std::string const& sid) override {
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) throw std::runtime_error("the room is not connected");
    own.erase(sid);
    sendControl(json{{"type", "unpublish"}, {"sid", sid}});
  }

  void setMuted(std::string const& sid, bool muted) override {
    std::lock_guard guard(lock);
    if (phase != Phase::joined && phase != Phase::reconnecting) throw std::runtime_error("the room is not connected");
    auto it = own.find(sid);
    if (it == own.end()) throw std::invalid_argument("no such track");
    it->second.info.muted = muted;
    sendControl(json{{"type", "mute"}, {"sid", sid}, {"muted", muted}});
  }

  bool sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) override {
    if (frame.sampleRate != wire::kSampleRate || frame.numChannels != wire::kChannels ||
        frame.samplesPerChannel != wire::kFrameSamples)
      throw std::invalid_argument("an audio frame is 10 ms of 48 kHz stereo");
    std::unique_lock guard(lock);
    if (!queueChanged.wait_for(guard, wait, [&] { return finished || outgoing.size() < kSendQueue; })) return false;
    if (finished) return true;
    outgoing.push_back({sid, frame.data});
    queueChanged.notify_all();
    return true;
  }

  void disconnect() override {
    std::unique_ptr<websocket::WebSocket> socket;
    {
      std::lock_guard guard(lock);
      if (finished) return;
      finished = true;
      socket = std::move(current);
    }
    queueChanged.notify_all();
    joinChanged.notify_all();
    if (socket) socket->stop(1000, "leaving");
    if (retrier.joinable()) retrier.join();
    {
      std::lock_guard guard(lock);
      socket = std::move(current);
    }
    if (socket) socket->stop(1000, "leaving");
    if (sender.joinable()) sender.join();
  }

 private:
  enum class Phase { connecting, joined, reconnecting, refused, closed };
  struct Own {
    TrackPublication::Info info;
    std::shared_ptr<wire::Encoder> encoder;
  };
  struct Outgoing {
    std::string sid;
    std::vector<std::int16_t> samples;
  };

  static json publishMessage(TrackPublication::Info const& track) {
    return json{{"type", "publish"}, {"sid", track.sid}, {"name", track.name}, {"muted", track.muted}};
  }

  void logLine(int level, std::string const& message) {
    if (events) events->log(level, message);
  }

  // One connection to the host, up to the join's answer. Holds no lock.
  Joined attempt(std::chrono::milliseconds limit) {
    auto socket = options.socket();
    int const generation = ++generations;
    socket->setMaxMessageSize(wire::kMaxMessage);
    socket->setCallback([this, generation](websocket::Message const& m) { onMessage(generation, m); });
    std::unique_ptr<websocket::WebSocket> old;
    {
      std::lock_guard guard(lock);
      if (finished) return {};
      joinAnswer.reset();
      old = std::move(current);
      current = std::move(socket);
      current->setUrl(address);
      current->start();
    }
    old.reset();  // a dead connection; its thread may wait for this lock
    std::unique_lock guard(lock);
    bool const answered = joinChanged.wait_for(guard, limit, [&] { return finished || joinAnswer.has_value(); });
    if (answered && joinAnswer && joinAnswer->ok && !finished) {
      if (phase != Phase::reconnecting) phase = Phase::joined;
      return *joinAnswer;
    }
    if (!answered) logLine(3, "the room host did not answer in time");
    auto stale = std::move(current);
    guard.unlock();
    if (stale) stale->stop(1000, "giving up");
    return {};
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
      case websocket::Message::Type::error: return onClosed();
    }
  }

  void onText(std::string const& body) {
    auto message = json::parse(body, nullptr, false);
    if (message.is_discarded() || !message.is_object()) return logLine(3, "a message from the room host is not JSON");
    auto const type = text(message, "type");
    if (type == "joined" || type == "refused") {
      Joined answer;
      answer.ok = type == "joined";
      if (answer.ok) {
        if (auto self = message.find("self"); self != message.end() && self->is_object()) answer.self = participantOf(*self);
        if (auto others = message.find("participants"); others != message.end() && others->is_array())
          for (auto const& who : *others)
            if (who.is_object() && !text(who, "identity").empty()) answer.others.push_back(participantOf(who));
      }
      {
        std::lock_guard guard(lock);
        joinAnswer = std::move(answer);
        if (!joinAnswer->ok) phase = Phase::refused;
      }
      joinChanged.notify_all();
      return;
    }
    if (type == "disconnect") {
      auto reason = message.find("reason");
      std::lock_guard guard(lock);
      endReason = reason != message.end() && reason->is_number_integer() ? reason->get<int>() : reason::unknown;
      return;
    }
    if (phase != Phase::joined) return;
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
      logLine(2, "the room host sent a message of an unknown type");
    }
  }

  void forgetDecoders(std::string const& identity) {
    std::lock_guard guard(decodersLock);
    for (auto it = decoders.begin(); it != decoders.end();)
      it = it->first.first == identity ? decoders.erase(it) : std::next(it);
  }

  void onAudio(std::string const& bytes) {
    if (phase.load() != Phase::joined) return;
    auto audio = wire::decodeAudio(bytes);
    if (!audio) return logLine(3, "an audio message from the room host is malformed");
    std::optional<std::vector<std::int16_t>> samples;
    {
      std::lock_guard guard(decodersLock);
      // A host naming ever new senders must not grow this without end.
      if (decoders.size() >= kMaxDecoders && !decoders.count({audio->identity, audio->sid})) decoders.clear();
      auto& decoder = decoders[{audio->identity, audio->sid}];
      if (!decoder) decoder = std::make_unique<wire::Decoder>();
      samples = decoder->decode(audio->packet);
    }
    if (!samples) return logLine(3, "an audio packet from the room host does not decode");
    events->audio(audio->identity, audio->sid,
                  AudioFrame(std::move(*samples), wire::kSampleRate, wire::kChannels, wire::kFrameSamples));
  }

  void onClosed() {
    std::unique_lock guard(lock);
    if (finished) return;
    if (phase == Phase::connecting) {
      guard.unlock();
      joinChanged.notify_all();
      return;
    }
    if (phase != Phase::joined) return;
    if (endReason) {
      phase = Phase::closed;
      int const why = *endReason;
      guard.unlock();
      events->disconnected(why);
      return;
    }
    // Dropped without a word: try again with the same token, off this
    // socket's own thread.
    phase = Phase::reconnecting;
    guard.unlock();
    events->reconnecting();
    // An earlier retry ended when it set the phase back to joined.
    if (retrier.joinable()) retrier.join();
    retrier = std::thread([this] { retry(); });
  }

  void retry() {
    auto const deadline = Clock::now() + reconnectFor;
    while (Clock::now() < deadline) {
      {
        std::lock_guard guard(lock);
        if (finished) return;
      }
      auto joined = attempt(std::min<std::chrono::milliseconds>(
          kAttemptWait, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())));
      if (joined.ok) {
        std::lock_guard guard(lock);
        if (finished) return;
        phase = Phase::joined;
        for (auto const& who : joined.others) events->participantJoined(who);
        for (auto const& [sid, track] : own) sendControl(publishMessage(track.info));
        events->reconnected();
        return;
      }
      std::unique_lock guard(lock);
      if (phase == Phase::refused) break;
      queueChanged.wait_for(guard, std::chrono::milliseconds(100), [&] { return finished; });
    }
    std::lock_guard guard(lock);
    if (finished) return;
    phase = Phase::closed;
    events->disconnected(reason::unknown);
  }

  void sendLoop() {
    std::uint32_t sequence = 0;
    for (;;) {
      Outgoing next;
      std::shared_ptr<wire::Encoder> encoder;
      {
        std::unique_lock guard(lock);
        queueChanged.wait(guard, [&] { return finished || !outgoing.empty(); });
        if (finished) return;
        next = std::move(outgoing.front());
        outgoing.pop_front();
        queueChanged.notify_all();
        auto it = own.find(next.sid);
        if (it == own.end() || it->second.info.muted) continue;
        encoder = it->second.encoder;
      }
      try {
        wire::AudioPacket audio{++sequence, wire::levelOf(next.samples), {}, next.sid, encoder->encode(next.samples)};
        auto bytes = wire::encodeAudio(audio);
        std::lock_guard guard(lock);
        if (current && phase == Phase::joined) current->sendBinary(bytes);
      } catch (std::exception const& e) {
        logLine(3, std::string("a frame was not sent: ") + e.what());
      }
    }
  }

  NetworkOptions options;
  std::mutex lock;
  std::condition_variable joinChanged;
  std::condition_variable queueChanged;
  std::string address;
  std::string secret;  // the token: sent to the host, never logged
  std::chrono::milliseconds reconnectFor{5000};
  LinkEvents* events = nullptr;
  std::unique_ptr<websocket::WebSocket> current;
  std::atomic<int> generations{0};
  std::optional<Joined> joinAnswer;
  std::optional<int> endReason;
  std::atomic<Phase> phase{Phase::connecting};
  bool finished = false;
  std::map<std::string, Own> own;
  std::deque<Outgoing> outgoing;
  std::thread sender;
  std::thread retrier;
  std::mutex decodersLock;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<wire::Decoder>> decoders;
};

}  // namespace

std::unique_ptr<Link> makeNetworkLink(NetworkOptions options) { return std::make_unique<NetworkLink>(std::move(options)); }

}  // namespace talvoro::liveroom::detail
