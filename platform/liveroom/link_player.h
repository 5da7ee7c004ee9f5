// What the network link hears, on its way to be played: a jitter buffer, a
// decoder and a path meter per remote track, played out every 10 ms on the
// link's player thread (run), or by the stream that pulls it, on the
// puller's thread (playout, transport.h's Playout). The player also says,
// through its outlet, when the host is due a report of each track's path
// and a hello, pulled or not.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/liveroom/jitter_buffer.h"
#include "platform/liveroom/rate_control.h"
#include "platform/liveroom/transport.h"
#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {

// What the player reaches its link through, from the player's thread and
// holding none of the player's locks.
class PlayerOutlet {
 public:
  virtual ~PlayerOutlet() = default;
  // Whether the connection has datagrams (and so reports and hellos).
  virtual bool datagrams() const = 0;
  virtual void heard(std::string const& identity, std::string const& sid, AudioFrame frame) = 0;
  virtual void sendDatagrams(std::vector<wire::ReportDatagram> reports, bool hello) = 0;
};

class LinkPlayer {
 public:
  using TimePoint = NetworkOptions::TimePoint;
  using TrackKey = std::pair<std::string, std::string>;  // identity, sid

  LinkPlayer(std::function<TimePoint()> now, NetworkOptions::Wait wait, PlayerOutlet& outlet);

  // The player thread: plays out every remote track nobody pulls, 10 ms
  // at a time, and tells the host how each came, until stop.
  void run();
  void stop();
  // Something changed that the player waits for (a connection with
  // datagrams came: hellos are due from now on).
  void wake();

  // Frames heard (each one a frame), into their track's jitter buffer;
  // `sent` for the reports when they came in a datagram.
  void hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
            std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent, bool redundant);
  // The participant left: its tracks' buffers go (a stream pulling one
  // keeps what it holds), their counts stay.
  void forget(std::string const& identity);
  void countInto(LinkStats& stats) const;

  // A track's play-out for the stream that pulls it.
  std::shared_ptr<Playout> playout(std::string const& identity, std::string const& sid);

  // A remote track's audio on its way to be played. Its own lock guards it
  // all but `pulledUntil`: whoever hears, plays or pulls the track holds it
  // for that one track's work, so a pull never waits for the player's
  // other tracks.
  struct Incoming {
    std::mutex lock;
    JitterBuffer buffer;
    wire::Decoder decoder;
    PathMeter meter;
    bool metered = false;  // it came in datagrams, and is reported on
    // Its stream pulls it until then (ticks of the link's clock): the player
    // leaves it alone meanwhile, and is not woken for its frames.
    std::atomic<TimePoint::rep> pulledUntil{TimePoint::min().time_since_epoch().count()};
  };

 private:
  struct Heard {
    std::string identity;
    std::string sid;
    std::vector<std::int16_t> samples;
  };

  void waitUntil(std::unique_lock<std::mutex>& guard, TimePoint deadline, std::function<bool()> const& woken);

  std::function<TimePoint()> const now;
  NetworkOptions::Wait const wait;
  PlayerOutlet& outlet;
  mutable std::mutex lock;  // guards the tracks held and the four below
  std::condition_variable changed;
  bool woken = false;
  bool stopping = false;
  TimePoint waitsFor = TimePoint::max();  // the deadline the player waits for
  std::map<TrackKey, std::shared_ptr<Incoming>> incoming;
  JitterBuffer::Counts forgotten;  // of tracks no longer held
};

// One step of a track's jitter buffer played into `out` (a frame of
// interleaved stereo): decoded, recovered or concealed; false when nothing
// could be made.
bool playStep(LinkPlayer::Incoming& in, JitterBuffer::Step const& step, std::int16_t* out);

}  // namespace talvoro::liveroom::detail
