// What the network link hears, on its way to be played: a jitter buffer, a
// decoder and a path meter per remote track, played out every 10 ms on the
// link's player thread (run), or on the thread of the track's reader while
// one stream alone reads it (playout, transport.h's Playout). The player
// also says, through its outlet, when the host is due a report of each
// track's path and a hello.
#pragma once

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

  // The player thread: plays out every remote track its reader does not,
  // 10 ms at a time, and tells the host how each came, until stop.
  void run();
  void stop();
  // Something changed that the player waits for (a connection with
  // datagrams came: hellos are due from now on).
  void wake();

  // Frames heard (each one a frame), into their track's jitter buffer;
  // `sent` for the reports when they came in a datagram.
  void hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
            std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent, bool redundant);
  // The participant left: its tracks' buffers go, their counts stay.
  void forget(std::string const& identity);
  void countInto(LinkStats& stats) const;

  // A track's play-out for its reader; nothing plays through it once the
  // readers are detached.
  std::shared_ptr<Playout> playout(std::string const& identity, std::string const& sid);
  // No reader plays a track out from here on.
  void detachReaders();

  // The readers' calls (through their Playout).
  std::optional<TimePoint> parkReader(TrackKey const& key, std::weak_ptr<PlayoutWaiter> waiter);
  std::vector<AudioFrame> playFor(TrackKey const& key);
  void releaseReader(TrackKey const& key);

  // What the player reaches the readers' play-outs through: none once
  // they are detached.
  struct Anchor {
    std::mutex lock;
    LinkPlayer* player = nullptr;
  };

 private:
  // A remote track's audio on its way to be played.
  struct Incoming {
    JitterBuffer buffer;
    wire::Decoder decoder;
    PathMeter meter;
    bool metered = false;  // it came in datagrams, and is reported on
    // Its reader plays it out until then (its Playout), waiting for a
    // frame due at parkedFor, and is kicked for one due sooner.
    TimePoint readerUntil = TimePoint::min();
    std::weak_ptr<PlayoutWaiter> parked;
    TimePoint parkedFor = TimePoint::max();
  };
  struct Heard {
    std::string identity;
    std::string sid;
    std::vector<std::int16_t> samples;
  };

  static std::optional<std::vector<std::int16_t>> play(Incoming& in, JitterBuffer::Step const& step);
  void waitUntil(std::unique_lock<std::mutex>& guard, TimePoint deadline, std::function<bool()> const& woken);

  std::function<TimePoint()> const now;
  NetworkOptions::Wait const wait;
  PlayerOutlet& outlet;
  mutable std::mutex lock;  // guards what the player plays
  std::condition_variable changed;
  bool woken = false;
  bool stopping = false;
  TimePoint waitsFor = TimePoint::max();  // the deadline the player waits for
  std::map<TrackKey, std::unique_ptr<Incoming>> incoming;
  JitterBuffer::Counts forgotten;  // of tracks no longer held
  std::shared_ptr<Anchor> const anchor = std::make_shared<Anchor>();
};

}  // namespace talvoro::liveroom::detail
