// The one narrow interface between a room and what carries it: the
// in-process loopback hub or a room host over the network.
//
// - `connect` blocks until the room joined, was refused or the time-out
//   passed; it never throws.
// - Every event reaches `LinkEvents` in the order it happened, from the
//   link's own threads, until `disconnect` returns (nothing after it).
// - publish, unpublish, setMuted and sendAudio answer a refusal with an
//   error; sendAudio waits at most `wait` for room in the send queue and
//   otherwise drops the frame, counting it. With a positive `wait`, a
//   frame with none queued before it may be coded and sent on the
//   caller's thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/liveroom/liveroom.h"
#include "platform/websocket/websocket.h"

namespace talvoro::liveroom::detail {

struct ParticipantInfo {
  std::string identity;
  std::string name;
  std::string metadata;
  std::vector<TrackPublication::Info> tracks;
};

struct Joined {
  bool ok = false;
  ParticipantInfo self;
  std::vector<ParticipantInfo> others;  // in the host's order
};

class LinkEvents {
 public:
  virtual ~LinkEvents() = default;
  virtual void participantJoined(ParticipantInfo const& who) = 0;
  virtual void participantLeft(std::string const& identity) = 0;
  virtual void trackPublished(std::string const& identity, TrackPublication::Info const& track) = 0;
  virtual void trackUnpublished(std::string const& identity, std::string const& sid) = 0;
  // Mutes of the own tracks arrive here too (identity is the own one).
  virtual void trackMuted(std::string const& identity, std::string const& sid, bool muted) = 0;
  virtual void metadataChanged(std::string const& identity, std::string const& metadata) = 0;
  virtual void activeSpeakers(std::vector<std::string> const& identities) = 0;
  virtual void audio(std::string const& identity, std::string const& sid, AudioFrame frame) = 0;
  // The track's audio ended (its streams' reads return false).
  virtual void trackEnded(std::string const& identity, std::string const& sid) = 0;
  virtual void disconnected(int reason) = 0;
  // Once an outage: reconnecting at its first drop, then reconnected when a
  // connection came back and held, or disconnected.
  virtual void reconnecting() = 0;
  virtual void reconnected() = 0;
  virtual void log(int level, std::string const& message) = 0;
};

// A remote track's play-out for the one stream that pulls it (the stage's
// audio callback, at each block it renders): while it keeps pulling, the
// link leaves the track to it; a track nobody pulled for a while is played
// out by the link as every other. Neither call waits for the link's
// threads; both are safe after the link is gone (what is left then plays
// out, and nothing more comes).
class Playout {
 public:
  virtual ~Playout() = default;
  // The 10 ms frames of the track due by now, played out (decoded,
  // recovered or concealed) into `out` as interleaved 48 kHz stereo: as
  // many whole frames as `capacity` frames hold, the rest left for the next
  // pull. The frames written; none when nothing is due. Allocates nothing
  // but what the played frames held.
  virtual std::size_t pull(std::int16_t* out, std::size_t capacity) = 0;
  // The stream no longer pulls: the link plays the track out from now on.
  virtual void release() = 0;
};

class Link {
 public:
  virtual ~Link() = default;
  virtual Joined connect(std::string const& url, std::string const& token, RoomOptions const& options,
                         LinkEvents& events) = 0;
  virtual Result<Unit> publish(TrackPublication::Info const& track, TrackPublishOptions const& options) = 0;
  virtual Result<Unit> unpublish(std::string const& sid) = 0;
  virtual Result<Unit> setMuted(std::string const& sid, bool muted) = 0;
  // False when the frame was dropped because the send queue stayed full.
  virtual Result<bool> sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) = 0;
  virtual void disconnect() = 0;
  virtual LinkStats stats() const { return {}; }
  // The track's play-out for the stream that pulls it; none when the link
  // plays every track out itself.
  virtual std::shared_ptr<Playout> playout(std::string const& /*identity*/, std::string const& /*sid*/) {
    return nullptr;
  }
};

// What the network link runs on. Tests put a scripted room host and a clock
// of their own in; `now` and `waitUntil` are replaced together.
struct NetworkOptions {
  using TimePoint = std::chrono::steady_clock::time_point;
  // Blocks, holding `lock` on entry and exit, until `deadline` on this clock
  // or until `woken` holds; the link notifies `wake` whenever `woken` may
  // have turned true. A deadline of TimePoint::max() means none.
  using Wait = std::function<void(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                                  TimePoint deadline, std::function<bool()> const& woken)>;

  // One new connection to the host; empty: the network socket.
  std::function<std::unique_ptr<websocket::WebSocket>()> socket;
  std::function<TimePoint()> now;  // empty: the steady clock
  Wait waitUntil;                  // empty: the condition variable on the steady clock
  std::function<double()> draw;    // uniform in [0, 1), for jitter; empty: random
};

std::unique_ptr<Link> makeLoopbackLink();
std::unique_ptr<Link> makeNetworkLink(NetworkOptions options = {});

// A call the room or its host refused, with the words that say why.
inline Error refusal(std::string message) { return Error{0, "room", std::move(message), {}}; }

// Logs through the callback set with setLogCallback, if any.
void logMessage(int level, std::string const& origin, std::string const& message);

}  // namespace talvoro::liveroom::detail
