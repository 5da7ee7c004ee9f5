// How the link adapts what it sends, and what it counts (link_adaptation.h).
#include "platform/liveroom/link_adaptation.h"

#include <algorithm>

namespace talvoro::liveroom::detail {

using std::chrono::milliseconds;

int sentRate(std::uint64_t bytes, std::optional<std::chrono::steady_clock::time_point> since,
             std::chrono::steady_clock::time_point at) {
  // The clock is steady, but a start equal to or after the end would still give a zero or negative
  // divisor.
  if (!since || at <= *since) return 0;
  // The cast cuts fractions off: a gap of 400 microseconds becomes 0 ms and is raised to 1 before
  // the division.
  auto const elapsedMs = std::max<std::int64_t>(std::chrono::duration_cast<milliseconds>(at - *since).count(), 1);
  // Bytes times 8000 over milliseconds gives bit/s: 4000 bytes in 500 ms are 64000. The cap comes
  // before the cast so that the result fits an int.
  return static_cast<int>(std::min<std::uint64_t>(bytes * 8 * 1000 / static_cast<std::uint64_t>(elapsedMs), 1u << 30));
}

PathReport pathOf(wire::ReportDatagram const& report) {
  return {report.loss / 255.0, milliseconds(report.queueingMs)};
}

wire::ReportDatagram reportOf(std::string identity, std::string sid, PathReport const& path) {
  // Adding 0.5 rounds to the nearest step: a loss of 0.01 is 2.55 and goes out as 3. The loss must
  // lie within 0 and 1 to fit the byte.
  return {0, std::move(identity), std::move(sid), static_cast<std::uint8_t>(path.loss * 255.0 + 0.5),
          static_cast<std::uint16_t>(std::min<std::int64_t>(path.queueing.count(), 65535))};
}

// The bounds are worked out from the parameters, which hide the members of the same name; the
// member headerBytes is declared after controller and has no value yet at that point.
SendingTrack::SendingTrack(TrackPublication::Info info, std::shared_ptr<wire::Encoder> encoder, int ceiling,
                           int headerBytes)
    : info(std::move(info)),
      encoder(std::move(encoder)),
      ceiling(ceiling),
      controller(wireBounds(ceiling, headerBytes)),
      headerBytes(headerBytes) {}

WireShare SendingTrack::share() const { return liveroom::shareOf(controller.bitrate(), headerBytes, ceiling); }

int SendingTrack::bitrate(bool datagrams) const { return datagrams ? share().audioBitrate : ceiling; }

void SendingTrack::sent(std::size_t bytes, std::size_t payload, TimePoint at) {
  headerBytes = static_cast<int>(bytes - payload);
  sentBytes += bytes;
  if (!sentSince) sentSince = at;
}

void SendingTrack::reported(PathReport const& path, TimePoint at) {
  // Measured before the two resets below, which begin the next span at this report. A report
  // before the first datagram gives a rate of 0.
  int const rate = sentRate(sentBytes, sentSince, at);
  sentBytes = 0;
  sentSince = at;
  controller.report(path, rate, at);
  // Redundancy for the loss that goes on, not for one report's.
  lossPercent = static_cast<int>(controller.loss() * 100.0 + 0.5);
}

}  // namespace talvoro::liveroom::detail
