// The room link's media: the microphone's frames coded and sent (alone
// over the WebSocket or several to a sealed datagram) by a caller that may
// wait when none wait before them, else queued for the sender's thread;
// and the datagrams and binary messages heard from the host
// (network_link.h).
#include <algorithm>
#include <utility>

#include "platform/liveroom/network_link.h"
#include "platform/websocket/websocket_url.h"

namespace talvoro::liveroom::detail {
namespace {

using std::chrono::milliseconds;

constexpr std::size_t kSendQueue = 8;  // frames waiting to be encoded and sent
// A frame that waited this long to be sent is dropped: it would only delay
// the ones behind it.
constexpr auto kSendLate = milliseconds(60);
// The frames a sender takes together come a frame apart: this much after the
// last was due, the sender takes what came (the microphone paused).
constexpr auto kBatchSlack = milliseconds(5);

std::uint32_t clockMs(NetworkOptions::TimePoint at) {
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<milliseconds>(at.time_since_epoch()).count() & 0xffffffff);
}

}  // namespace

Result<bool> NetworkLink::sendAudio(std::string const& sid, AudioFrame const& frame, std::chrono::milliseconds wait) {
  if (frame.sampleRate != wire::kSampleRate || frame.numChannels != wire::kChannels ||
      frame.samplesPerChannel != wire::kFrameSamples)
    return detail::refusal("an audio frame is 10 ms of 48 kHz stereo");
  std::unique_lock guard(lock);
  if (!queueChanged.wait_for(guard, wait, [&] { return finished || outgoing.size() < kSendQueue; })) return false;
  if (finished) return true;
  auto const at = now();
  if (wait > std::chrono::milliseconds::zero() && outgoing.empty() && !sending) {
    // Nothing waits before this frame and nobody sends: a caller that may
    // spend the time codes and sends it itself, rather than wake the sender
    // to do just that. One that may not (a capture faster than the encoder
    // keeps up with) has the queue take it, and drops what it cannot take.
    auto taken = take(sid, at);
    if (!taken) return true;
    sending = true;
    guard.unlock();
    code(sid, *taken, frame.data, at);
    guard.lock();
    sending = false;
    // Frames queued meanwhile are the sender's.
    bool const queued = !outgoing.empty();
    guard.unlock();
    if (queued) queueChanged.notify_all();
    return true;
  }
  outgoing.push_back({sid, frame.data, at});
  // The sender is woken once as many frames wait as it takes together;
  // woken after the lock is let go, it does not wake only to wait for it.
  bool const wake = outgoing.size() >= senderWants;
  guard.unlock();
  if (wake) queueChanged.notify_all();
  return true;
}

// Datagrams to the host's WebSocket address; none (audio goes over the
// WebSocket) when they cannot be had. Holds no lock.
std::unique_ptr<DatagramSocket> NetworkLink::openMedia(Media const& offered, int generation) {
  auto const url = websocket::parseUrl(address);
  if (!url) return nullptr;
  // Datagrams from here on are this connection's, counted afresh.
  gate.restart(generation);
  auto opened = DatagramSocket::open(
      url->host, url->port, [this, generation, session = offered.session, key = offered.key](std::string_view datagram) {
        onDatagram(generation, session, key, datagram);
      });
  if (!opened) {
    logLine(3, "audio goes over the room's connection: " + opened.error().message);
    return nullptr;
  }
  return std::move(opened).value();
}

void NetworkLink::onAudio(std::string const& bytes) {
  if (phase.load() != Phase::joined) return;
  auto audio = wire::decodeAudio(bytes);
  if (!audio) return warn(3, "an audio message from the room host is malformed", "host");
  // Nothing is lost on the WebSocket, and so nothing carried twice.
  hear(audio->identity, audio->sid, audio->sequence, {std::move(audio->packet)}, audio->level, std::nullopt, false);
}

// A datagram from the host, on its socket's thread.
void NetworkLink::onDatagram(int generation, std::uint32_t session, Bytes const& key, std::string_view datagram) {
  if (generation != generations.load() || phase.load() != Phase::joined) return;
  auto const kind = wire::opened(datagram, key);
  if (!kind) return warn(3, "a datagram from the room host is not sealed with this room's key", "datagrams");
  if (!gate.admit(generation, session, datagram)) return;
  if (*kind == 'M') {
    auto audio = wire::readAudio(datagram);
    if (!audio || audio->identity.empty()) return warn(3, "an audio message from the room host is malformed", "host");
    hear(audio->identity, audio->sid, audio->sequence, std::move(audio->frames), audio->level, audio->sent,
         audio->redundant);
  } else if (*kind == 'R') {
    auto report = wire::readReport(datagram);
    if (!report) return warn(3, "a report from the room host is malformed", "host");
    onReport(*report);
  }
}

// The host's report of a path from here.
void NetworkLink::onReport(wire::ReportDatagram const& report) {
  std::lock_guard guard(lock);
  // The host's word on this participant's own path, and nobody's else.
  if (self.empty() || report.identity != self) {
    ++reportsRefused;
    return warn(3, "a report from the room host is about another participant", "reports");
  }
  auto track = own.find(report.sid);
  if (track == own.end()) return;
  track->second.reported(pathOf(report), now());
}

void NetworkLink::sendDatagrams(std::vector<wire::ReportDatagram> reports, bool hello) {
  std::lock_guard guard(lock);
  if (!datagramSocket || phase != Phase::joined) return;
  for (auto& report : reports) {
    report.session = media.session;
    report.counter = ++sentDatagrams;
    auto sealed = wire::sealReport(report, media.key);
    if (!sealed) return logLine(3, "a report was not sent: " + sealed.error().message);
    datagramSocket->send(sealed.value());
  }
  if (!hello) return;
  auto sealed = wire::sealHello({media.session, ++sentDatagrams}, media.key);
  if (!sealed) return logLine(3, "a report was not sent: " + sealed.error().message);
  datagramSocket->send(sealed.value());
}

// How many frames the sender takes at a time: those that share the
// datagram being filled, so that it wakes once a datagram instead of once
// a frame. Alone over the WebSocket, or with several tracks, one. Under
// lock.
std::size_t NetworkLink::framesWanted() const {
  if (!datagramSocket || own.size() != 1) return 1;
  auto const& [sid, track] = *own.begin();
  auto const held = packing.find(sid);
  std::size_t const count = held == packing.end() ? 0 : held->second.frames.size();
  auto const whole = static_cast<std::size_t>(track.share().frames);
  return whole > count ? whole - count : 1;
}

// Waits with `guard` held until frames are to be taken: as many as are
// wanted, or whatever came once the last of them is overdue (the
// microphone paused: with none, the next frame alone wakes the sender);
// and until nobody else sends. False once the link is finished.
bool NetworkLink::awaitFrames(std::unique_lock<std::mutex>& guard, TimePoint& lastTaken) {
  std::size_t const wanted = framesWanted();
  if (wanted > 1 && lastTaken != TimePoint::min() && outgoing.size() < wanted && !finished) {
    // Frames come every 10 ms, so those wanted have come well before this.
    auto const overdue = lastTaken + JitterBuffer::kFrame * static_cast<int>(wanted) + kBatchSlack;
    senderWants = wanted;
    waitUntil(guard, queueChanged, overdue, [&] { return finished || outgoing.size() >= wanted; });
    senderWants = 1;
  } else {
    if (outgoing.empty()) lastTaken = TimePoint::min();
    queueChanged.wait(guard, [&] { return finished || !outgoing.empty(); });
  }
  // A caller sending its own frame goes first: the queue's frames came after it.
  queueChanged.wait(guard, [&] { return finished || !sending; });
  if (outgoing.empty()) lastTaken = TimePoint::min();
  return !finished;
}

std::optional<NetworkLink::Taken> NetworkLink::take(std::string const& sid, TimePoint queuedAt) {
  auto it = own.find(sid);
  if (it == own.end() || it->second.info.muted) return std::nullopt;
  if (now() - queuedAt > kSendLate) {
    ++sendDropped;
    return std::nullopt;
  }
  auto& track = packing[sid];
  Taken taken;
  taken.encoder = it->second.encoder;
  taken.track = &track;
  taken.bitrate = it->second.bitrate(hasMedia);
  taken.lossPercent = it->second.lossPercent;
  taken.setBitrate = track.bitrate != taken.bitrate;
  taken.setLoss = track.lossPercent != taken.lossPercent;
  track.bitrate = taken.bitrate;
  track.perDatagram = it->second.share().frames;
  track.lossPercent = taken.lossPercent;
  return taken;
}

void NetworkLink::code(std::string const& sid, Taken const& taken, std::span<std::int16_t const> samples,
                       TimePoint queuedAt) {
  if (taken.setBitrate) taken.encoder->setBitrate(taken.bitrate);
  if (taken.setLoss) taken.encoder->setExpectedLoss(taken.lossPercent);
  auto packet = taken.encoder->encode(samples);
  auto sent = packet ? send(sid, *taken.track, std::move(packet).value(), wire::levelOf(samples), queuedAt)
                     : Result<Unit>(std::move(packet).error());
  if (!sent) logLine(3, "a frame was not sent: " + sent.error().message);
}

void NetworkLink::sendLoop() {
  // When the last frame taken was queued, while more are expected; min: none.
  auto lastTaken = TimePoint::min();
  for (;;) {
    Outgoing next;
    std::optional<Taken> taken;
    {
      std::unique_lock guard(lock);
      if (!awaitFrames(guard, lastTaken)) return;
      if (outgoing.empty()) continue;
      next = std::move(outgoing.front());
      // Only a full queue has callers waiting for room.
      if (outgoing.size() == kSendQueue) queueChanged.notify_all();
      outgoing.pop_front();
      taken = take(next.sid, next.queuedAt);
      if (!taken) continue;
      lastTaken = next.queuedAt;
      sending = true;
    }
    code(next.sid, *taken, next.samples, next.queuedAt);
    std::lock_guard guard(lock);
    sending = false;
  }
}

// One encoded frame out: alone over the WebSocket, or in a datagram with
// as many as the bitrate asks for.
Result<Unit> NetworkLink::send(std::string const& sid, Packing& track, std::string packet, std::uint8_t level,
                               TimePoint taken) {
  std::lock_guard guard(lock);
  if (!current || phase != Phase::joined) {
    track.frames.clear();
    return Unit{};
  }
  if (!datagramSocket) {
    current->sendBinary(TRY(wire::encodeAudio({++track.sequence, level, {}, sid, std::move(packet)})));
    return Unit{};
  }
  // A frame held back longer than a frame's time (the track was muted,
  // or frames stopped coming) goes on alone.
  if (!track.frames.empty() && taken - track.since > milliseconds(15)) {
    if (auto flushed = flush(sid, track); !flushed) return flushed;
  }
  ++track.sequence;
  if (track.frames.empty()) {
    track.since = taken;
    track.level = wire::kSilent;
    track.redundant = true;
  }
  // The encoder carries the frame before only when it expects loss, and
  // only in its speech coder's packets.
  track.redundant = track.redundant && track.lossPercent > 0 && wire::carriesRedundancy(packet);
  track.frames.push_back(std::move(packet));
  track.level = std::min(track.level, level);
  if (static_cast<int>(track.frames.size()) >= track.perDatagram) return flush(sid, track);
  return Unit{};
}

Result<Unit> NetworkLink::flush(std::string const& sid, Packing& track) {
  auto const first = track.sequence + 1 - static_cast<std::uint32_t>(track.frames.size());
  std::size_t payload = 0;
  for (auto const& frame : track.frames) payload += frame.size();
  wire::AudioDatagram audio{media.session, first, clockMs(now()), track.level, {}, sid, std::move(track.frames),
                            track.redundant, ++sentDatagrams};
  track.frames.clear();
  auto const sealed = TRY(wire::sealAudio(audio, media.key));
  datagramSocket->send(sealed);
  // What went on the wire, headers and all, for the rate it is steered by.
  if (auto sending = own.find(sid); sending != own.end()) {
    sending->second.sent(sealed.size() + kNetworkHeader, payload, now());
  }
  return Unit{};
}

// Frames heard, for the player; frames that do not decode are dropped,
// with a warning.
void NetworkLink::hear(std::string const& identity, std::string const& sid, std::uint32_t sequence,
                       std::vector<std::string> frames, std::uint8_t level, std::optional<std::uint32_t> sent,
                       bool redundant) {
  for (auto const& frame : frames)
    if (!wire::isFrame(frame)) return warn(3, "an audio packet from the room host does not decode", identity);
  playing.hear(identity, sid, sequence, std::move(frames), level, sent, redundant);
}

void NetworkLink::heard(std::string const& identity, std::string const& sid, AudioFrame frame) {
  events->audio(identity, sid, std::move(frame));
}

}  // namespace talvoro::liveroom::detail
