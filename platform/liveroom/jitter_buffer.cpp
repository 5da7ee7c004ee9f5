#include "platform/liveroom/jitter_buffer.h"

#include <algorithm>
#include <vector>

namespace talvoro::liveroom {
namespace {

using Micros = std::int64_t;

constexpr Micros kFrameMicros = 10000;
// Arrivals the delay is learnt from: the last three seconds, and no more
// than a sender at twice the rate would send in them.
constexpr Micros kWindow = 3'000'000;
constexpr std::size_t kSeen = 600;
// But no more than the longest of the last second needed: a queue on the
// path that built and drained is gone once its frames are, while jitter
// shows its whole spread within a second again.
constexpr Micros kRecent = 1'000'000;
// What nearly all frames need beyond the shortest delay: all but one in two
// hundred (each one not covered is a frame made up).
constexpr double kCovered = 0.995;
// Beyond what the frames need, for the 10 ms steps of whoever plays them.
constexpr Micros kMargin = 3000;
// How far the buffer may stray from its target before it grows or shrinks
// by a frame (the band is wider than a frame, so one step never calls for
// the other), and how often it shrinks (a skipped frame is heard; a made-up
// one less).
constexpr Micros kGrowPast = 4000;
constexpr Micros kShrinkPast = 8000;
constexpr Micros kBetweenShrinks = 100000;
// Far longer than it needs (a queue that drained): a quiet frame left out
// every other one, so that a second of delay is gone in two of quiet.
constexpr Micros kFarPast = 50000;
constexpr Micros kBetweenFastShrinks = 20000;
// The first frames after a start come later than the path's own delay (the
// sender's, the host's and this side's first packet each cost more): the
// delay is learnt from those after them.
constexpr std::int64_t kStartFrames = 5;
// Past the newest frame by this many with nothing held: the track went quiet.
constexpr std::int64_t kQuietFrames = 10;

Micros micros(std::chrono::steady_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

}  // namespace

std::int64_t JitterBuffer::unwrap(std::uint32_t sequence) const {
  if (!newest) return sequence;
  auto const step = static_cast<std::int32_t>(sequence - static_cast<std::uint32_t>(*newest));
  return *newest + step;
}

void JitterBuffer::push(std::uint32_t sequence, std::string packet, TimePoint arrival, bool carriesPrevious,
                        bool quiet) {
  Micros const at = micros(arrival);
  std::int64_t number = unwrap(sequence);
  if (playing && (number >= playNext + static_cast<std::int64_t>(kHeld) ||
                  number < playNext - static_cast<std::int64_t>(kHeld))) {
    // Far from anything held: the sender started afresh.
    playing = false;
    frames.clear();
    seen.clear();
    ordered.clear();
    recent.clear();
    newest.reset();
    number = sequence;
  }
  newest = std::max(newest.value_or(number), number);
  if (carriesPrevious) redundantAt = at;
  Micros const offset = at - number * kFrameMicros;
  lastArrival = at;
  if (!playing) start(number, offset);
  if (number >= startedAt + kStartFrames) learn(at, offset);
  if (number < playNext) {
    ++tally.late;
    missed = true;
    return;
  }
  if (frames.size() < kHeld) frames.emplace(number, Held{std::move(packet), carriesPrevious, quiet});
}

void JitterBuffer::learn(Micros arrival, Micros offset) {
  seen.emplace_back(arrival, offset);
  ordered.insert(std::upper_bound(ordered.begin(), ordered.end(), offset), offset);
  while (!seen.empty() && (arrival - seen.front().first > kWindow || seen.size() > kSeen)) {
    ordered.erase(std::lower_bound(ordered.begin(), ordered.end(), seen.front().second));
    seen.pop_front();
  }
  // The longest of the last second, without a walk through it: only
  // offsets longer than every later one can ever be it.
  while (!recent.empty() && recent.back().second <= offset) recent.pop_back();
  recent.emplace_back(arrival, offset);
  while (arrival - recent.front().first > kRecent) recent.pop_front();
  lowest = ordered.front();
  // What all but the share not covered needed beyond the shortest, and no
  // more than the last second needed.
  auto const covered =
      std::min(ordered[static_cast<std::size_t>(static_cast<double>(ordered.size() - 1) * kCovered)],
               recent.front().second) -
      lowest;
  // Frames that carry the one before them are worth waiting a frame more
  // for: a lost one is then rebuilt from the next instead of made up.
  Micros const extra = redundantAt && arrival - *redundantAt <= kWindow ? kFrameMicros : 0;
  auto const need = std::chrono::microseconds(covered + kMargin + extra);
  wanted = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(need), kShortest, kLongest);
}

void JitterBuffer::start(std::int64_t sequence, Micros offset) {
  playing = true;
  playNext = sequence;
  startedAt = sequence;
  // The play time counts from the shortest delay seen, as every later one
  // does; but a start whose first frame came later than that (a clump
  // after a stall) plays from its arrival instead of all at once.
  Micros const hold = std::chrono::duration_cast<std::chrono::microseconds>(wanted).count();
  base = seen.empty() ? offset + hold : std::max(lowest + hold, offset + kMargin);
  missed = false;
  frames.erase(frames.begin(), frames.lower_bound(sequence));
}

std::optional<JitterBuffer::TimePoint> JitterBuffer::due() const {
  if (!playing) return std::nullopt;
  return TimePoint(std::chrono::microseconds(playTime(playNext)));
}

std::optional<JitterBuffer::Step> JitterBuffer::next(TimePoint now) {
  if (!playing) return std::nullopt;
  Micros const at = micros(now);
  if (frames.empty() && newest && playNext > *newest + kQuietFrames) {
    playing = false;
    return std::nullopt;
  }
  if (at < playTime(playNext)) return std::nullopt;
  // Nothing learnt yet: the buffer holds what it started with.
  Micros const desired = seen.empty() ? base : lowest + std::chrono::duration_cast<std::chrono::microseconds>(wanted).count();
  auto const due = frames.find(playNext);
  if (due == frames.end()) missed = true;
  if (base < desired - kGrowPast && missed && (due == frames.end() || due->second.quiet)) {
    // Frames come later than the buffer allows for, and one did not come
    // in time since it last grew: one made-up frame more, and everything
    // after plays 10 ms later. Made up in a pause, or for a frame that is
    // late anyway (which then plays next instead of being lost); never in
    // the middle of a voice. One stall of the path grows it by a frame,
    // not by all it delayed the frames.
    base += kFrameMicros;
    missed = false;
    ++tally.stretched;
    return Step{Step::Kind::conceal, {}};
  }
  if (base <= desired + kShrinkPast) longSince.reset();
  else if (!longSince) longSince = at;
  auto const skippable = frames.find(playNext);
  Micros const between = base > desired + kFarPast ? kBetweenFastShrinks : kBetweenShrinks;
  if (longSince && at - *longSince >= between && at - lastShrink >= between &&
      skippable != frames.end() && skippable->second.quiet && frames.count(playNext + 1)) {
    frames.erase(playNext);
    ++playNext;
    base -= kFrameMicros;
    lastShrink = at;
    ++tally.skipped;
  }
  Step step;
  if (auto found = frames.find(playNext); found != frames.end()) {
    step = {Step::Kind::play, std::move(found->second.packet)};
    ++tally.played;
  } else if (auto after = frames.find(playNext + 1); after != frames.end() && after->second.carriesPrevious) {
    step = {Step::Kind::recover, after->second.packet};
    ++tally.recovered;
  } else {
    step = {Step::Kind::conceal, {}};
    ++tally.concealed;
  }
  frames.erase(frames.begin(), frames.upper_bound(playNext));
  ++playNext;
  return step;
}

}  // namespace talvoro::liveroom
