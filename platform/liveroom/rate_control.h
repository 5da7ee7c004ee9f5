// How fast a microphone is sent: the rate on the wire (the audio with every
// datagram's headers, ours and the network's) follows what the room host
// reports of the path from this side (how much of the audio came, and how
// much longer than its shortest it took), quickly down when a queue builds
// or much is lost, slowly up when the path stays clear, and never far past
// what the path has been seen to carry. And what that rate buys: how many
// 10 ms frames travel in one datagram, and the Opus bitrate left for them.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace talvoro::liveroom {

// What the far end saw of a sender's audio over a short interval.
struct PathReport {
  double loss = 0;  // share of frames that never came, 0..1
  // How much longer than the shortest recently seen the frames took: the
  // queue they waited in on the way.
  std::chrono::milliseconds queueing{0};
};

// The rates a controller keeps to, in bit/s on the wire.
struct RateBounds {
  int floor = 0;
  int start = 0;
  int ceiling = 0;
};

class RateController {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit RateController(RateBounds bounds);

  // A report came at `now`, while this side sent `sent` bit/s on the wire
  // since the one before; returns the rate to send at from now on.
  int report(PathReport const& report, int sent, TimePoint now);
  int bitrate() const { return current; }
  // The share of frames lost, as a running mean over the reports.
  double loss() const { return smoothedLoss; }

 private:
  RateBounds bounds;
  int current;
  bool congestedOnce = false;
  // The most sent over a clear report since the last cut: what the path
  // has shown it carries.
  int shown = 0;
  std::optional<TimePoint> lastDown;
  std::optional<TimePoint> lastUp;
  std::optional<TimePoint> clearSince;
  std::optional<std::chrono::milliseconds> lastQueueing;
  std::optional<double> lastLoss;  // the loss reports' running mean
  double smoothedLoss = 0;
};

// A listener's view of one sender's audio, for its reports: how many frames
// of those sent since the last report came, and how much longer than the
// shortest recently seen they took (the sender's clock and this one need
// not agree: only differences count).
class PathMeter {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  void arrived(std::uint32_t sequence, std::uint32_t sentMs, TimePoint at);
  // What came since the last report; none when nothing did.
  std::optional<PathReport> report();

 private:
  std::optional<std::uint32_t> highest;
  std::optional<std::uint32_t> reportedUpTo;  // the highest at the last report
  std::uint64_t received = 0;                 // since the last report
  std::int64_t queueingSum = 0;               // ms, since the last report
  // The delays of the last kDelays arrivals in the window that may yet be
  // its shortest, shortest first.
  struct Delay {
    std::uint64_t index = 0;  // the arrival's number
    std::int64_t atMs = 0;
    std::int64_t delay = 0;
  };
  std::uint64_t arrivals = 0;
  std::deque<Delay> shortest;
};

// Speech stays clear down to this Opus bitrate; a microphone starts at
// kAudioStart.
inline constexpr int kAudioFloor = 16000;
inline constexpr int kAudioStart = 32000;
// Bytes every datagram costs on the network beyond our own (IPv4 and UDP).
inline constexpr int kNetworkHeader = 28;

// What a rate on the wire buys, when each datagram costs `headerBytes` more
// than the frames it carries: one frame a datagram once that still leaves
// 96 kb/s for the audio, else two (below it the headers of one frame a
// datagram would cost about as much as the audio); the Opus bitrate is what
// the datagrams leave, within the floor and `audioCeiling`.
struct WireShare {
  int frames = 2;
  int audioBitrate = kAudioFloor;
};
WireShare shareOf(int wireRate, int headerBytes, int audioCeiling);
// The rate on the wire of `audioBitrate` sent `frames` to a datagram.
int wireRateOf(int audioBitrate, int frames, int headerBytes);
// A microphone's bounds on the wire, for an Opus bitrate of at most
// `audioCeiling`.
RateBounds wireBounds(int audioCeiling, int headerBytes);

}  // namespace talvoro::liveroom
