// The one narrow interface between a room and what carries it: the
// in-process loopback hub or a room host over the network.
//
// - `connect` blocks until the room joined, was refused or the time-out
//   passed; it never throws.
// - Every event reaches `LinkEvents` in the order it happened, from the
//   link's own threads, until `disconnect` returns (nothing after it).
// - publish, unpublish, setMuted and sendAudio answer a refusal with an
//   error; sendAudio waits at most `wait` for room in the send queue and
//   otherwise drops the frame, counting it.
#pragma once

#include <chrono>
#include <condition_variable>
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

// What a stream's reader waits on while it plays its track out itself:
// kicked when a frame heard is due sooner than the reader waits for.
class PlayoutWaiter {
 public:
  virtual ~PlayoutWaiter() = default;
  virtual void kick() = 0;  // any thread, holding none of the link's locks
};

// A remote track's play-out, run on the thread of the one stream reading
// it while that reader waits for a frame: each frame then wakes the reader
// alone, not a player thread and then the reader. The link plays out a
// track whose reader stays away as it plays out every other. Safe to call
// after the link is gone (there is then nothing to play).
class Playout {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  virtual ~Playout() = default;
  // The reader waits for the track's next frame: when it is due, if the
  // track plays; `waiter` is kicked when a frame heard is due sooner.
  virtual std::optional<TimePoint> park(std::weak_ptr<PlayoutWaiter> waiter) = 0;
  // The frames due by now, played out.
  virtual std::vector<AudioFrame> play() = 0;
  // The reader no longer plays the track out: the link does, from now on.
  virtual void release() = 0;
  // Waits as the link's own threads do (NetworkOptions::waitUntil).
  virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint deadline,
                         std::function<bool()> const& woken) = 0;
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
  // The track's play-out for its reader to run; none when the link plays
  // every track out itself.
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
