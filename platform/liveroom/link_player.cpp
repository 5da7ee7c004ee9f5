// What the network link hears, played out (link_player.h).
#include "platform/liveroom/link_player.h"

#include <algorithm>

#include "platform/liveroom/link_adaptation.h"

namespace talvoro::liveroom::detail {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kMaxDecoders = 256;
// How often a listener reports a sender's audio, and says hello to the host.
constexpr auto kReportEvery = milliseconds(200);
// A track whose reader plays it out is left to that reader this long after
// it last looked; a reader that stays away longer has the link play it.
constexpr auto kReaderHold = kReportEvery;
constexpr auto kHelloEvery = milliseconds(1000);
// Frames this quiet (-dBov) may be left out to shorten a jitter buffer.
constexpr std::uint8_t kQuietLevel = 40;

class TrackPlayout final : public Playout {
 public:
  TrackPlayout(std::shared_ptr<LinkPlayer::Anchor> anchor, LinkPlayer::TrackKey key, NetworkOptions::Wait wait)
      : anchor(std::move(anchor)), key(std::move(key)), wait(std::move(wait)) {}

  std::optional<TimePoint> park(std::weak_ptr<PlayoutWaiter> waiter) override {
    std::lock_guard guard(anchor->lock);
    if (!anchor->player) return std::nullopt;
    return anchor->player->parkReader(key, std::move(waiter));
  }

  std::vector<AudioFrame> play() override {
    std::lock_guard guard(anchor->lock);
    if (!anchor->player) return {};
    return anchor->player->playFor(key);
  }

  void release() override {
    std::lock_guard guard(anchor->lock);
    if (anchor->player) anchor->player->releaseReader(key);
  }

  void waitUntil(std::unique_lock<std::mutex>& held, std::condition_variable& wake, TimePoint deadline,
                 std::function<bool()> const& woken) override {
    wait(held, wake, deadline, woken);
  }

 private:
  std::shared_ptr<LinkPlayer::Anchor> const anchor;
  LinkPlayer::TrackKey const key;
  NetworkOptions::Wait const wait;
};

}  // namespace

LinkPlayer::LinkPlayer(std::function<TimePoint()> now, NetworkOptions::Wait wait, PlayerOutlet& outlet)
    : now(std::move(now)), wait(std::move(wait)), outlet(outlet) {
  anchor->player = this;
}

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
  return std::make_shared<TrackPlayout>(anchor, TrackKey{identity, sid}, wait);
}

void LinkPlayer::detachReaders() {
  std::lock_guard guard(anchor->lock);
  anchor->player = nullptr;
}

// A track's reader waits for its next frame (under the anchor's lock).
std::optional<LinkPlayer::TimePoint> LinkPlayer::parkReader(TrackKey const& key, std::weak_ptr<PlayoutWaiter> waiter) {
  std::lock_guard guard(lock);
  auto found = incoming.find(key);
  if (found == incoming.end()) return std::nullopt;
  auto& in = *found->second;
  in.readerUntil = now() + kReaderHold;
  in.parked = std::move(waiter);
  auto const due = in.buffer.due();
  in.parkedFor = due.value_or(TimePoint::max());
  return due;
}

// The frames of the track due by now, for its reader.
std::vector<AudioFrame> LinkPlayer::playFor(TrackKey const& key) {
  std::vector<AudioFrame> out;
  std::lock_guard guard(lock);
  auto found = incoming.find(key);
  if (found == incoming.end()) return out;
  auto& in = *found->second;
  auto const at = now();
  in.readerUntil = at + kReaderHold;
  while (auto step = in.buffer.next(at))
    if (auto samples = play(in, *step))
      out.emplace_back(std::move(*samples), wire::kSampleRate, wire::kChannels, wire::kFrameSamples);
  return out;
}

// The track's reader is gone: the player plays it out from now on.
void LinkPlayer::releaseReader(TrackKey const& key) {
  {
    std::lock_guard guard(lock);
    auto found = incoming.find(key);
    if (found == incoming.end()) return;
    auto& in = *found->second;
    in.readerUntil = TimePoint::min();
    in.parked.reset();
    in.parkedFor = TimePoint::max();
    auto const due = in.buffer.due();
    if (!due || *due >= waitsFor) return;
    woken = true;
  }
  changed.notify_all();
}

void LinkPlayer::countInto(LinkStats& stats) const {
  std::lock_guard guard(lock);
  addCounts(stats, forgotten);
  for (auto const& [key, in] : incoming) addCounts(stats, in->buffer.counts());
}

void LinkPlayer::forget(std::string const& identity) {
  std::lock_guard guard(lock);
  for (auto it = incoming.begin(); it != incoming.end();) {
    if (it->first.first != identity) {
      ++it;
      continue;
    }
    addCounts(forgotten, it->second->buffer.counts());
    it = incoming.erase(it);
  }
}

void LinkPlayer::hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
                      std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent,
                      bool redundant) {
  auto const at = now();
  std::shared_ptr<PlayoutWaiter> reader;
  {
    std::lock_guard guard(lock);
    // A host naming ever new senders must not grow this without end.
    if (incoming.size() >= kMaxDecoders && !incoming.count({identity, sid})) {
      for (auto const& [key, in] : incoming) addCounts(forgotten, in->buffer.counts());
      incoming.clear();
    }
    auto& in = incoming[{identity, sid}];
    if (!in) in = std::make_unique<Incoming>();
    for (std::size_t i = 0; i < frames.size(); ++i) {
      auto const number = sequence + static_cast<std::uint32_t>(i);
      in->buffer.push(number, std::move(frames[i]), at, redundant, level >= kQuietLevel);
      if (sent) in->meter.arrived(number, *sent, at);
    }
    in->metered = in->metered || sent.has_value();
    // Whoever plays the track out wakes for this only when it is due
    // sooner than what it waits for: most frames are due after the one
    // it waits for.
    auto const due = in->buffer.due();
    if (!due) return;
    if (in->readerUntil > at) {
      if (*due >= in->parkedFor) return;
      in->parkedFor = *due;
      reader = in->parked.lock();
    }
    if (!reader) {
      // No reader waits: the player plays it once the reader's hold ends.
      if (std::max(*due, in->readerUntil) >= waitsFor) return;
      woken = true;
    }
  }
  if (reader) reader->kick();
  else changed.notify_all();
}

std::optional<std::vector<std::int16_t>> LinkPlayer::play(Incoming& in, JitterBuffer::Step const& step) {
  switch (step.kind) {
    case JitterBuffer::Step::Kind::play:
      if (auto samples = in.decoder.decode(step.packet)) return samples;
      return in.decoder.conceal();
    case JitterBuffer::Step::Kind::recover:
      if (auto samples = in.decoder.recover(step.packet)) return samples;
      return in.decoder.conceal();
    case JitterBuffer::Step::Kind::conceal: return in.decoder.conceal();
  }
  return std::nullopt;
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
    // A track its reader plays out is looked at once the reader's hold
    // ends, unless the reader looked again.
    for (auto const& [key, in] : incoming)
      if (auto due = in->buffer.due()) deadline = std::min(deadline, std::max(*due, in->readerUntil));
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
      if (at < in->readerUntil) continue;  // its reader plays it out
      while (auto step = in->buffer.next(at))
        if (auto samples = play(*in, *step)) heard.push_back({key.first, key.second, std::move(*samples)});
    }
    bool const reporting = outlet.datagrams();
    std::vector<wire::ReportDatagram> reports;
    if (reporting && at >= nextReport) {
      for (auto& [key, in] : incoming)
        if (in->metered)
          if (auto report = in->meter.report()) reports.push_back(reportOf(key.first, key.second, *report));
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
