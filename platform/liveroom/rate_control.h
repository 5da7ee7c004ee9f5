// How fast a microphone is sent: the Opus bitrate follows what listeners
// report of the path (how much of the audio came, and how much longer than
// its shortest it took), quickly down when a queue builds or much is lost,
// slowly up when the path stays clear. And how many 10 ms frames travel in
// one datagram at that bitrate.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace talvoro::liveroom {

// What one listener saw of a sender's audio over a short interval.
struct PathReport {
  double loss = 0;  // share of frames that never came, 0..1
  // How much longer than the shortest recently seen the frames took: the
  // queue they waited in on the way.
  std::chrono::milliseconds queueing{0};
};

class RateController {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr int kFloor = 16000;  // speech stays clear down to here
  static constexpr int kStart = 32000;

  explicit RateController(int ceiling = 128000);

  // A report came at `now`; returns the bitrate to send at from now on.
  int report(PathReport const& report, TimePoint now);
  int bitrate() const { return current; }
  // The share of frames lost, as a running mean over the reports.
  double loss() const { return smoothedLoss; }

 private:
  int ceiling;
  int current;
  bool congestedOnce = false;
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

// Frames per datagram: below 96 kb/s the headers would cost about as much as
// the audio, so two frames share one.
int framesPerDatagram(int bitrate);

}  // namespace talvoro::liveroom
