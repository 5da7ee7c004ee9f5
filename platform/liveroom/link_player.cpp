// What the network link hears, played out (link_player.h).
#include "platform/liveroom/link_player.h"

#include <algorithm>

#include "platform/liveroom/link_adaptation.h"

namespace talvoro::liveroom::detail {
namespace {

using std::chrono::milliseconds;
using TimePoint = LinkPlayer::TimePoint;

constexpr std::size_t kMaxDecoders = 256;
// How often a listener reports a sender's audio, and says hello to the host.
constexpr auto kReportEvery = milliseconds(200);
// A track its stream pulls is left to that stream this long after its last
// pull; a stream that stays away longer has the link play the track.
constexpr auto kPullHold = kReportEvery;
constexpr auto kHelloEvery = milliseconds(1000);
// Frames this quiet (-dBov) may be left out to shorten a jitter buffer.
constexpr std::uint8_t kQuietLevel = 40;
constexpr std::size_t kFrameValues = static_cast<std::size_t>(wire::kFrameSamples) * wire::kChannels;

TimePoint pulledUntil(LinkPlayer::Incoming const& in) {
  return TimePoint(TimePoint::duration(in.pulledUntil.load(std::memory_order_acquire)));
}

class TrackPlayout final : public Playout {
 public:
  TrackPlayout(std::shared_ptr<LinkPlayer::Incoming> in, std::function<TimePoint()> now)
      : in(std::move(in)), now(std::move(now)) {}
  ~TrackPlayout() override { release(); }

  std::size_t pull(std::int16_t* out, std::size_t capacity) override {
    auto const at = now();
    std::lock_guard guard(in->lock);
    in->pulledUntil.store((at + kPullHold).time_since_epoch().count(), std::memory_order_release);
    std::size_t written = 0;
    while (capacity - written >= static_cast<std::size_t>(wire::kFrameSamples)) {
      auto const step = in->buffer.next(at);
      if (!step) break;
      if (playStep(*in, *step, out + written * wire::kChannels)) written += wire::kFrameSamples;
    }
    return written;
  }

  void release() override {
    // The player looks again by the end of the hold it last saw.
    in->pulledUntil.store(TimePoint::min().time_since_epoch().count(), std::memory_order_release);
  }

 private:
  std::shared_ptr<LinkPlayer::Incoming> const in;
  std::function<TimePoint()> const now;
};

}  // namespace

bool playStep(LinkPlayer::Incoming& in, JitterBuffer::Step const& step, std::int16_t* out) {
  switch (step.kind) {
    case JitterBuffer::Step::Kind::play:
      return in.decoder.decodeInto(step.packet, out) || in.decoder.concealInto(out);
    case JitterBuffer::Step::Kind::recover:
      return in.decoder.recoverInto(step.packet, out) || in.decoder.concealInto(out);
    case JitterBuffer::Step::Kind::conceal: return in.decoder.concealInto(out);
  }
  return false;
}

LinkPlayer::LinkPlayer(std::function<TimePoint()> now, NetworkOptions::Wait wait, PlayerOutlet& outlet)
    : now(std::move(now)), wait(std::move(wait)), outlet(outlet) {}

void LinkPlayer::waitUntil(std::unique_lock<std::mutex>& guard, TimePoint deadline,
                           std::function<bool()> const& until) {
  wait(guard, changed, deadline, until);
}

void LinkPlayer::stop() {
  {
    std::lock_guard guard(lock);
    stopping = true;
  }
  changed.notify_all();
}

void LinkPlayer::wake() {
  {
    std::lock_guard guard(lock);
    woken = true;
  }
  changed.notify_all();
}

std::shared_ptr<Playout> LinkPlayer::playout(std::string const& identity, std::string const& sid) {
  std::lock_guard guard(lock);
  auto& in = incoming[{identity, sid}];
  if (!in) in = std::make_shared<Incoming>();
  return std::make_shared<TrackPlayout>(in, now);
}

void LinkPlayer::countInto(LinkStats& stats) const {
  std::lock_guard guard(lock);
  addCounts(stats, forgotten);
  for (auto const& [key, in] : incoming) {
    std::lock_guard inner(in->lock);
    addCounts(stats, in->buffer.counts());
  }
}

void LinkPlayer::forget(std::string const& identity) {
  std::lock_guard guard(lock);
  for (auto it = incoming.begin(); it != incoming.end();) {
    if (it->first.first != identity) {
      ++it;
      continue;
    }
    {
      std::lock_guard inner(it->second->lock);
      addCounts(forgotten, it->second->buffer.counts());
    }
    it = incoming.erase(it);
  }
}

void LinkPlayer::hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
                      std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent,
                      bool redundant) {
  auto const at = now();
  {
    std::lock_guard guard(lock);
    // A host naming ever new senders must not grow this without end.
    if (incoming.size() >= kMaxDecoders && !incoming.count({identity, sid})) {
      for (auto const& [key, in] : incoming) {
        std::lock_guard inner(in->lock);
        addCounts(forgotten, in->buffer.counts());
      }
      incoming.clear();
    }
    auto& slot = incoming[{identity, sid}];
    if (!slot) slot = std::make_shared<Incoming>();
    auto& in = *slot;
    std::optional<TimePoint> due;
    {
      std::lock_guard inner(in.lock);
      for (std::size_t i = 0; i < frames.size(); ++i) {
        auto const number = sequence + static_cast<std::uint32_t>(i);
        in.buffer.push(number, std::move(frames[i]), at, redundant, level >= kQuietLevel);
        if (sent) in.meter.arrived(number, *sent, at);
      }
      in.metered = in.metered || sent.has_value();
      due = in.buffer.due();
    }
    // A pulled track's stream takes it when its time comes; the player
    // wakes for a frame only when it is due sooner than what it waits for:
    // most frames are due after the one it waits for.
    if (!due || pulledUntil(in) > at || *due >= waitsFor) return;
    woken = true;
  }
  changed.notify_all();
}

void LinkPlayer::run() {
  std::unique_lock guard(lock);
  auto nextReport = now() + kReportEvery;
  auto nextHello = now() + kHelloEvery;
  bool hadMedia = false;
  for (;;) {
    bool const hasMedia = outlet.datagrams();
    // A connection with datagrams just came (the join said hello): the
    // next hello and report are due a while from now.
    if (hasMedia && !hadMedia) {
      nextReport = now() + kReportEvery;
      nextHello = now() + kHelloEvery;
    }
    hadMedia = hasMedia;
    auto deadline = TimePoint::max();
    // A pulled track is looked at once its stream's hold ends, unless the
    // stream pulled again.
    for (auto const& [key, in] : incoming) {
      std::lock_guard inner(in->lock);
      if (auto due = in->buffer.due()) deadline = std::min(deadline, std::max(*due, pulledUntil(*in)));
    }
    if (hasMedia) deadline = std::min({deadline, nextReport, nextHello});
    // Without datagrams and with nothing to play this waits as the
    // sender does, outside the link's clock: only a frame heard can give
    // it work.
    auto const until = [&] { return stopping || woken; };
    waitsFor = deadline;
    if (deadline == TimePoint::max()) changed.wait(guard, until);
    else waitUntil(guard, deadline, until);
    if (stopping) return;
    woken = false;
    // Busy: what is heard meanwhile is seen when it looks again.
    waitsFor = TimePoint::min();
    auto const at = now();
    std::vector<Heard> heard;
    for (auto& [key, in] : incoming) {
      if (at < pulledUntil(*in)) continue;  // its stream pulls it
      std::lock_guard inner(in->lock);
      while (auto step = in->buffer.next(at)) {
        std::vector<std::int16_t> samples(kFrameValues);
        if (playStep(*in, *step, samples.data())) heard.push_back({key.first, key.second, std::move(samples)});
      }
    }
    bool const reporting = outlet.datagrams();
    std::vector<wire::ReportDatagram> reports;
    if (reporting && at >= nextReport) {
      for (auto& [key, in] : incoming) {
        std::lock_guard inner(in->lock);
        if (in->metered)
          if (auto report = in->meter.report()) reports.push_back(reportOf(key.first, key.second, *report));
      }
      nextReport = at + kReportEvery;
    }
    bool const hello = outlet.datagrams() && at >= nextHello;
    if (hello) nextHello = at + kHelloEvery;
    guard.unlock();
    for (auto& h : heard)
      outlet.heard(h.identity, h.sid,
                   AudioFrame(std::move(h.samples), wire::kSampleRate, wire::kChannels, wire::kFrameSamples));
    if (!reports.empty() || hello) outlet.sendDatagrams(reports, hello);
    guard.lock();
  }
}

}  // namespace talvoro::liveroom::detail
