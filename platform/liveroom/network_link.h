// A room on a room host over our WebSocket layer: JSON control messages, and
// the microphone as Opus packets in sealed datagrams when the host offers
// them, in binary messages when not (wire.h). The microphone's rate on the
// wire follows the host's reports of the path from here (link_adaptation.h),
// and only those about this participant; what is heard is played out by the
// link's player (link_player.h). A dropped connection is retried with the
// same token for a while, pausing longer after each drop in a row; the room
// hears of an outage once.
//
// The link's own parts: the control connection and its reconnection
// (network_link.cpp), the microphone's frames and the datagram path
// (network_link_media.cpp), which datagrams are taken (datagram_gate.h).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "base/repeat_limiter.h"
#include "platform/liveroom/datagram_gate.h"
#include "platform/liveroom/datagram_socket.h"
#include "platform/liveroom/link_adaptation.h"
#include "platform/liveroom/link_control.h"
#include "platform/liveroom/link_player.h"
#include "platform/liveroom/transport.h"
#include "platform/liveroom/wire.h"
#include "platform/websocket/websocket.h"

namespace talvoro::liveroom::detail {

class NetworkLink final : public Link, PlayerOutlet {
 public:
  using TimePoint = NetworkOptions::TimePoint;

  explicit NetworkLink(NetworkOptions given);
  ~NetworkLink() override { disconnect(); }

  Joined connect(std::string const& url, std::string const& token, RoomOptions const& room,
                 LinkEvents& sink) override;
  Result<Unit> publish(TrackPublication::Info const& track, TrackPublishOptions const& options) override;
  Result<Unit> unpublish(std::string const& sid) override;
  Result<Unit> setMuted(std::string const& sid, bool muted) override;
  Result<bool> sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) override;
  void disconnect() override;
  std::shared_ptr<Playout> playout(std::string const& identity, std::string const& sid) override;
  LinkStats stats() const override;

 private:
  enum class Phase { connecting, joined, reconnecting, refused, closed };
  struct Outgoing {
    std::string sid;
    std::vector<std::int16_t> samples;
    TimePoint queuedAt;
  };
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

  // PlayerOutlet, from the player's thread.
  bool datagrams() const override { return hasMedia; }
  void heard(std::string const& identity, std::string const& sid, AudioFrame frame) override;
  void sendDatagrams(std::vector<wire::ReportDatagram> reports, bool hello) override;

  static NetworkOptions withDefaults(NetworkOptions given);
  void logLine(int level, std::string const& message);
  // A warning the host can cause as often as it sends: logged at most once
  // a minute for each source, with how many like it were left out.
  void warn(int level, std::string const& message, std::string_view source);
  TimePoint now() const { return setup.now(); }
  // Waits with `guard` held until `deadline` or until `woken` holds.
  void waitUntil(std::unique_lock<std::mutex>& guard, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) {
    setup.waitUntil(guard, wake, deadline, woken);
  }

  // The control connection (network_link.cpp).
  Joined attempt(std::chrono::milliseconds limit);
  void sendControl(nlohmann::json const& message);  // under lock
  void onMessage(int generation, websocket::Message const& message);
  void onText(std::string const& body);
  void onJoinAnswer(nlohmann::json const& message, bool ok);
  void onRoomEvent(nlohmann::json const& message, std::string const& type);
  void onClosed(int generation);
  void reconnectLoop();
  bool rideOut(TimePoint deadline);
  bool holds(std::unique_lock<std::mutex>& guard, Joined const& joined);

  // The microphone's frames and the datagrams (network_link_media.cpp).
  std::unique_ptr<DatagramSocket> openMedia(Media const& offered, int generation);
  void hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
            std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent, bool redundant);
  void onAudio(std::string const& bytes);
  void onDatagram(int generation, std::uint32_t session, Bytes const& key, std::string_view datagram);
  void onReport(wire::ReportDatagram const& report);
  // A frame taken to be coded and sent, with what its track's encoder is
  // to be set to first.
  struct Taken {
    std::shared_ptr<wire::Encoder> encoder;
    Packing* track = nullptr;
    int bitrate = 0;
    int lossPercent = 0;
    bool setBitrate = false;
    bool setLoss = false;
  };
  std::size_t framesWanted() const;
  bool awaitFrames(std::unique_lock<std::mutex>& guard, TimePoint& lastTaken);
  void sendLoop();
  // Under lock: none when the frame is not to be sent (its track is gone or
  // muted, or it waited too long).
  std::optional<Taken> take(std::string const& sid, TimePoint queuedAt);
  // Holding the sending turn, without the lock.
  void code(std::string const& sid, Taken const& taken, std::span<std::int16_t const> samples, TimePoint queuedAt);
  Result<Unit> send(std::string const& sid, Packing& track, std::string packet, std::uint8_t level, TimePoint taken);
  Result<Unit> flush(std::string const& sid, Packing& track);  // under lock

  NetworkOptions setup;
  mutable std::mutex lock;
  std::condition_variable joinChanged;
  std::condition_variable queueChanged;
  std::string address;
  std::string secret;  // the token: sent to the host, never logged
  std::condition_variable stateChanged;  // the phase, for the reconnector
  std::chrono::milliseconds reconnectFor{5000};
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
  std::map<std::string, SendingTrack> own;
  std::deque<Outgoing> outgoing;
  std::size_t senderWants = 1;  // frames queued before the sender is woken
  // Someone codes and sends a frame now: the sender, or a caller that found
  // nothing queued and sends its frame itself. One at a time, in the
  // queue's order; only the one holding this turn touches the encoders.
  bool sending = false;
  std::map<std::string, Packing> packing;  // by track sid
  std::uint64_t sendDropped = 0;
  std::uint64_t reportsRefused = 0;  // about another participant
  std::optional<Media> joinMedia;  // offered in the join answer
  Media media;                     // the current connection's
  std::string self;                // this participant's identity, as the host granted it
  std::unique_ptr<DatagramSocket> datagramSocket;
  std::uint32_t sentDatagrams = 0;    // on the current connection
  std::atomic<bool> hasMedia{false};  // written under the lock
  DatagramGate gate;
  std::thread sender;
  std::thread reconnector;
  std::thread player;
  RepeatLimiter repeats{{.period = std::chrono::minutes(1), .maxSources = 256, .now = [this] { return now(); }}};
  LinkPlayer playing{setup.now, setup.waitUntil, *this};
};

}  // namespace talvoro::liveroom::detail
