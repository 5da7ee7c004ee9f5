#include "platform/liveroom/rate_control.h"

#include <algorithm>
#include <cmath>

namespace talvoro::liveroom {
namespace {

using std::chrono::milliseconds;

// A queue this long, or this much lost, is the path saying "too much" (a
// longer one left standing makes a voice's louder moments late).
constexpr milliseconds kCongestedQueue{40};
constexpr double kCongestedLoss = 0.10;
// Far past it: halve at once.
constexpr milliseconds kChokedQueue{200};
constexpr double kChokedLoss = 0.25;
// Clear: a queue this short and loss this low (chance loss, which a lower
// bitrate would not mend, stays below it).
constexpr milliseconds kClearQueue{25};
constexpr double kClearLoss = 0.05;
// A cut shows in reports only after the queue before it drained: no second
// cut sooner.
constexpr milliseconds kBetweenCuts{250};
// A queue this much shorter than at the report before is draining.
constexpr milliseconds kDraining{5};
constexpr double kLossWeight = 0.2;
// Up only after the path stayed clear this long, and no sooner after a cut.
constexpr milliseconds kClearFor{1000};
constexpr milliseconds kAfterCut{3000};
// Before the first congestion the bitrate climbs faster, to find the path.
constexpr milliseconds kStartStep{500};
constexpr double kStartFactor = 1.25;
constexpr milliseconds kStep{1000};
constexpr double kFactor = 1.08;
// Up to at most this much more than the path was seen to carry: a rate set
// far above what is sent (a quiet microphone sends much less than it may)
// says nothing of the path, and would be paid for all at once when the
// voice comes.
constexpr double kBeyondShown = 1.5;

bool since(std::optional<std::chrono::steady_clock::time_point> at, std::chrono::steady_clock::time_point now,
           milliseconds span) {
  return !at || now - *at >= span;
}

}  // namespace

RateController::RateController(RateBounds given) : bounds(given) {
  bounds.ceiling = std::max(bounds.ceiling, bounds.floor);
  current = std::clamp(bounds.start, bounds.floor, bounds.ceiling);
}

int RateController::report(PathReport const& report, int sent, TimePoint now) {
  // A queue that drains since the last report is the last cut working:
  // another would only take the bitrate below what the path carries.
  bool const draining = lastQueueing && report.queueing < *lastQueueing - kDraining;
  lastQueueing = report.queueing;
  // One report covers a fifth of a second, a score of frames: one lost
  // frame more or less is five points. Loss counts as it goes on.
  double const loss = lastLoss ? *lastLoss + kLossWeight * (report.loss - *lastLoss) : report.loss;
  lastLoss = smoothedLoss = loss;
  bool const queued = !draining && report.queueing >= kCongestedQueue;
  bool const choked = (!draining && report.queueing >= kChokedQueue) || loss >= kChokedLoss;
  bool const congested = choked || queued || loss >= kCongestedLoss;
  bool const clear = report.queueing < kClearQueue && loss < kClearLoss;
  if (congested) {
    clearSince.reset();
    congestedOnce = true;
    if (since(lastDown, now, kBetweenCuts)) {
      current = std::max(bounds.floor, static_cast<int>(current * (choked ? 0.5 : 0.75)));
      lastDown = now;
      shown = 0;  // what it carried before the queue is no longer known to pass
    }
    return current;
  }
  if (!clear) {
    clearSince.reset();
    return current;
  }
  if (!clearSince) clearSince = now;
  shown = std::max(shown, sent);
  milliseconds const step = congestedOnce ? kStep : kStartStep;
  double const factor = congestedOnce ? kFactor : kStartFactor;
  int const next = std::min({bounds.ceiling, static_cast<int>(std::lround(current * factor)) + 1000,
                             static_cast<int>(std::lround(shown * kBeyondShown))});
  if (now - *clearSince >= (congestedOnce ? kClearFor : milliseconds(0)) && since(lastDown, now, kAfterCut) &&
      since(lastUp, now, step) && next > current) {
    current = next;
    lastUp = now;
  }
  return current;
}

namespace {
// The shortest delay is looked for over this long: longer than a queue
// takes to build and drain, shorter than a route change lasts.
constexpr std::int64_t kDelayWindowMs = 10000;
constexpr std::size_t kDelays = 2000;
}  // namespace

void PathMeter::arrived(std::uint32_t sequence, std::uint32_t sentMs, TimePoint at) {
  auto const atMs = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // Both clocks wrap at 32 bits; their difference does not.
  auto const delay = static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(atMs) - sentMs));
  // The shortest over the window without a walk through it: only delays
  // shorter than every later one can ever be the shortest, in order.
  ++arrivals;
  while (!shortest.empty() && shortest.back().delay >= delay) shortest.pop_back();
  shortest.push_back({arrivals, atMs, delay});
  while (shortest.front().index + kDelays <= arrivals || atMs - shortest.front().atMs > kDelayWindowMs)
    shortest.pop_front();
  std::int64_t const lowest = shortest.front().delay;
  queueingSum += delay - lowest;
  ++received;
  if (!highest || static_cast<std::int32_t>(sequence - *highest) > 0) highest = sequence;
  if (!reportedUpTo) reportedUpTo = sequence - 1;
}

std::optional<PathReport> PathMeter::report() {
  if (received == 0 || !highest) return std::nullopt;
  auto const expected = static_cast<std::int64_t>(static_cast<std::int32_t>(*highest - *reportedUpTo));
  PathReport out;
  if (expected > 0)
    out.loss = std::clamp(1.0 - static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
  out.queueing = std::chrono::milliseconds(queueingSum / static_cast<std::int64_t>(received));
  reportedUpTo = *highest;
  received = 0;
  queueingSum = 0;
  return out;
}

namespace {
constexpr int kOneFrameFrom = 96000;  // the audio's bitrate, bit/s
constexpr int kDatagramsPerSecond = 100;  // at one frame a datagram
}  // namespace

int wireRateOf(int audioBitrate, int frames, int headerBytes) {
  return audioBitrate + headerBytes * 8 * kDatagramsPerSecond / std::max(frames, 1);
}

WireShare shareOf(int wireRate, int headerBytes, int audioCeiling) {
  int const ceiling = std::max(audioCeiling, kAudioFloor);
  int const alone = wireRate - wireRateOf(0, 1, headerBytes);
  if (alone >= kOneFrameFrom) return {1, std::min(alone, ceiling)};
  return {2, std::clamp(wireRate - wireRateOf(0, 2, headerBytes), kAudioFloor, ceiling)};
}

RateBounds wireBounds(int audioCeiling, int headerBytes) {
  int const ceiling = std::max(audioCeiling, kAudioFloor);
  return {wireRateOf(kAudioFloor, 2, headerBytes), wireRateOf(std::min(kAudioStart, ceiling), 2, headerBytes),
          wireRateOf(ceiling, ceiling >= kOneFrameFrom ? 1 : 2, headerBytes)};
}

}  // namespace talvoro::liveroom
