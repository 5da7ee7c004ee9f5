// How the link adapts what it sends, and what it counts: each published
// track's rate on the wire as the host's reports of its path steer it, the
// reports a listener sends of what it hears, and the jitter buffers' counts
// summed for the statistics.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/liveroom/jitter_buffer.h"
#include "platform/liveroom/liveroom.h"
#include "platform/liveroom/rate_control.h"
#include "platform/liveroom/wire.h"

namespace talvoro::liveroom::detail {

// The rate on the wire, bit/s, of `bytes` sent from `since` until `at`: none
// without a start or time gone by; at least a millisecond is taken to have
// gone by, and the rate is held within 2^30.
int sentRate(std::uint64_t bytes, std::optional<std::chrono::steady_clock::time_point> since,
             std::chrono::steady_clock::time_point at);

// A host's report as the rate controller reads it, and a listener's
// meter reading as it goes on the wire (loss in 255ths, queueing held within
// the field).
PathReport pathOf(wire::ReportDatagram const& report);
wire::ReportDatagram reportOf(std::string identity, std::string sid, PathReport const& path);

// One track this side publishes.
struct SendingTrack {
  using TimePoint = std::chrono::steady_clock::time_point;

  SendingTrack(TrackPublication::Info info, std::shared_ptr<wire::Encoder> encoder, int ceiling, int headerBytes);

  // What the rate on the wire buys now.
  WireShare share() const;
  // The encoder's bitrate: without datagrams there are no reports to
  // follow, so the ceiling, as asked.
  int bitrate(bool datagrams) const;
  // A datagram of `bytes` on the wire (network headers and all) went at
  // `at`, carrying `payload` bytes of frames.
  void sent(std::size_t bytes, std::size_t payload, TimePoint at);
  // The host's report of this track's path came at `at`.
  void reported(PathReport const& path, TimePoint at);

  TrackPublication::Info info;
  std::shared_ptr<wire::Encoder> encoder;
  int ceiling = 128000;
  RateController controller;  // on the wire
  int lossPercent = 0;        // the path's, from the last report
  int headerBytes = 0;        // what a datagram costs beyond its frames
  // Sent on the wire since the last report, from when.
  std::uint64_t sentBytes = 0;
  std::optional<TimePoint> sentSince;
};

// `counts` added to `into` (more counts, or the statistics).
template <class Counts>
void addCounts(Counts& into, JitterBuffer::Counts const& counts) {
  into.played += counts.played;
  into.recovered += counts.recovered;
  into.concealed += counts.concealed;
  into.stretched += counts.stretched;
  into.skipped += counts.skipped;
  into.late += counts.late;
}

}  // namespace talvoro::liveroom::detail
