// One remote track's frames on their way to be played: held until their
// play time and then given out one every 10 ms, whether they came in order,
// late, twice or in clumps. The play time follows the delay the frames see:
// their shortest recent delay plus what all but one in two hundred needed
// beyond it (and a frame more while frames carry redundancy, so that it can
// be used), at least a frame, and no more than the longest of the last
// second needed (a queue that drained is forgotten once its frames are
// gone, jitter is not); the first few frames after a start, which
// come late as every start does, are not learnt from. The buffer grows by a
// made-up frame when frames come later than it allows for and one missed
// its time since it last grew (in a pause, or for a frame that is late
// anyway, which then plays next), and shrinks by a quiet frame skipped when
// they come sooner again, faster while it is far longer than it needs. A missing frame is made up from the next one's
// redundancy when that came and has it, otherwise concealed. The track is
// idle when nothing came for a while.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace talvoro::liveroom {

class JitterBuffer {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  static constexpr std::chrono::milliseconds kFrame{10};
  static constexpr std::chrono::milliseconds kShortest{10};
  static constexpr std::chrono::milliseconds kLongest{1000};
  // Frames held at most; one further ahead starts the track afresh.
  static constexpr std::size_t kHeld = 200;

  struct Step {
    enum class Kind {
      play,     // `packet` is the frame
      recover,  // the frame is missing: `packet` is the next one, whose redundancy carries it
      conceal,  // nothing to play from: made up from what came before
    };
    Kind kind = Kind::play;
    std::string packet;
  };
  struct Counts {
    std::uint64_t played = 0;
    std::uint64_t recovered = 0;
    std::uint64_t concealed = 0;  // for frames that never came in time
    std::uint64_t stretched = 0;  // made up to lengthen the buffer
    std::uint64_t skipped = 0;    // came but left out to shorten it
    std::uint64_t late = 0;       // came after their play time
  };

  // A frame came at `arrival` (frames are numbered one per 10 ms);
  // `carriesPrevious`: it can rebuild the frame before it; `quiet`: leaving
  // it out to shorten the buffer is not heard.
  void push(std::uint32_t sequence, std::string packet, TimePoint arrival, bool carriesPrevious = true,
            bool quiet = true);
  // The next 10 ms to play when its time has come by `now`; none when not
  // yet, or when the track is idle. Called until it returns none.
  std::optional<Step> next(TimePoint now);
  // When next has something to give, if the track is not idle.
  std::optional<TimePoint> due() const;

  std::chrono::milliseconds target() const { return wanted; }
  Counts counts() const { return tally; }
  bool idle() const { return !playing; }

 private:
  using Micros = std::int64_t;
  void start(std::int64_t sequence, Micros offset);
  void learn(Micros arrival, Micros offset);
  std::int64_t unwrap(std::uint32_t sequence) const;
  Micros playTime(std::int64_t sequence) const { return base + sequence * 10000; }

  struct Held {
    std::string packet;
    bool carriesPrevious = false;
    bool quiet = true;
  };
  bool playing = false;
  std::optional<std::int64_t> newest;  // the highest unwrapped sequence seen
  std::int64_t playNext = 0;
  std::int64_t startedAt = 0;  // the sequence the track last started at
  bool missed = false;         // a frame missed its time since the buffer last grew
  Micros base = 0;  // frame n plays at base + n * 10 ms
  Micros lastArrival = 0;
  std::optional<Micros> redundantAt;  // when a frame that carries the one before it came
  Micros lastShrink = 0;
  std::optional<Micros> longSince;  // since when the buffer is longer than it needs
  std::map<std::int64_t, Held> frames;
  // Recent arrivals: when, and arrival minus the frame's own time.
  std::deque<std::pair<Micros, Micros>> seen;
  // The same offsets in order, shortest first: the shortest and the share
  // of them covered are read off it without a scan a frame.
  std::vector<Micros> ordered;
  // The arrivals of the last second whose offset is longer than every later
  // one's: the front is the longest of that second.
  std::deque<std::pair<Micros, Micros>> recent;
  // Until it learnt the path: a frame and a few milliseconds past the first
  // frame's arrival. That frame is the first of its datagram, which waited
  // for the others: the next datagram's first comes as late, the others
  // sooner. Held two frames, at two frames a datagram it kept 7 ms more
  // than it needs for good: it shortens by whole frames only.
  std::chrono::milliseconds wanted = kShortest + std::chrono::milliseconds(3);
  Micros lowest = 0;
  Counts tally;
};

}  // namespace talvoro::liveroom
