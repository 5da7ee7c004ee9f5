/*
 * Turns the owner's calls into jobs on one sequence, so that connecting, publishing, attaching
 * voices and closing happen in the order asked for without holding up the caller. Each job holds
 * the shared State, which therefore outlives the room object until its last job has run.
 * Microphone blocks skip the sequence: captureFrame hands them straight to the source that
 * publishJob leaves under micLock. Remote sound goes the other way, from a subscribed track
 * through a StreamInput that the voice pulls. The process-wide counter ties each destruction to
 * shutdownSdk, which holds back while a room is still closing.
 */
#include "hangout/rtc_room.h"
#include "hangout/rtc_room_state.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/executor.h"
#include "base/sequence.h"
#include "format/hangout.h"
#include "hangout/hangout_stage.h"
#include "platform/liveroom/liveroom.h"

namespace talvoro::hangout {
namespace {

std::mutex sdkStartLock;
// Separate from sdkRunning because a shut-down clears only that one: startSdk then still returns
// early, and the library isn't initialised a second time in the process.
bool sdkStartedOnce = false;  // guarded by sdkStartLock
std::atomic<bool> sdkRunning{false};
std::atomic<int> closingRooms{0};

}  // namespace

RoomEnd roomEndOf(int reason) {
  switch (reason) {
    case liveroom::reason::duplicateIdentity: return RoomEnd::JoinedElsewhere;
    case liveroom::reason::participantRemoved: return RoomEnd::Kicked;
    case liveroom::reason::roomDeleted:
    case liveroom::reason::roomClosed: return RoomEnd::HangoutEnded;
    default: return RoomEnd::ConnectionLost;
  }
}

bool isMicrophone(liveroom::TrackPublication const& publication) {
  return publication.kind() == liveroom::TrackKind::audio && publication.source() == liveroom::TrackSource::microphone;
}

RtcPerson personOf(liveroom::RemoteParticipant const& participant) {
  RtcPerson person{participant.identity(), participant.name(), participant.metadata(), false, true};
  for (auto const& publication : participant.trackPublications()) {
    if (!publication || !isMicrophone(*publication)) continue;
    person.publishing = true;
    person.muted = publication->muted();
  }
  return person;
}

RtcRoom::RtcRoom(Executor& executor, RtcEvents events) : RtcRoom(executor, std::move(events), Options{}) {}

RtcRoom::RtcRoom(Executor& executor, RtcEvents events, Options options)
    : state(std::make_shared<State>(executor, std::move(events), options)),
      sequence(std::make_unique<Sequence>("hangout-room")) {}

RtcRoom::~RtcRoom() {
  // Cleared first, so that callbacks already queued for the GUI thread find it false and do
  // nothing, and no new ones are posted.
  state->alive->exchange(false);
  // Counted before the close is queued, so shutdownSdk can't see zero while this room still has to
  // close; closedJob takes it back.
  closingRooms.fetch_add(1);
  sequence->post([s = state] { s->closeRoom(); });
  // The logger travels with the job, which may run after the destructor has returned.
  sequence->post([s = state, logger = spdlog::default_logger()] { s->closedJob(logger); });
  // Closed, never waited for: it runs the close and the last job, then ends.
  sequence.reset();
  auto const wait = state->options.closeWait;
  std::unique_lock guard(state->partingLock);
  // closed and leftBehind change under the same lock, so one outcome holds: either the wait sees
  // closed, or closedJob later finds leftBehind set and logs the late end.
  if (state->parted.wait_for(guard, wait, [&] { return state->closed; })) return;
  state->leftBehind = true;
  spdlog::warn("hangout: the room didn't close within {} s; it finishes closing behind",
               std::chrono::duration<double>(wait).count());
  spdlog::default_logger()->flush();
}

void RtcRoom::State::closedJob(std::shared_ptr<spdlog::logger> const& logger) {
  std::lock_guard guard(partingLock);
  closed = true;
  closingRooms.fetch_sub(1);
  parted.notify_all();
  if (leftBehind) logger->info("hangout: the room left behind has closed");
}

void RtcRoom::connect(std::string url, std::string token, std::vector<IceServer> iceServers) {
  sequence->post([s = state, url = std::move(url), token = std::move(token), ice = std::move(iceServers)] {
    s->connectJob(url, token, ice);
  });
}

void RtcRoom::disconnect() {
  sequence->post([s = state] { s->closeRoom(); });
}

// ---- Remote voices and the microphone

namespace {

// A person's stream as their voice's input, pulled by the stage.
class StreamInput final : public VoiceInput {
 public:
  explicit StreamInput(std::shared_ptr<liveroom::AudioStream> stream) : stream(std::move(stream)) {}
  std::size_t pull(float* out, std::size_t capacity) override { return stream->pull(out, capacity); }

 private:
  std::shared_ptr<liveroom::AudioStream> const stream;
};

}  // namespace

// The track is copied out under tracksLock, because the delegate's callbacks change the map, and
// the stream is made without the lock. A person without a track leaves everything as it was;
// otherwise the old voice lets go before the new one listens.
void RtcRoom::State::attachJob(std::string const& identity, std::shared_ptr<Voice> const& voice) {
  std::shared_ptr<liveroom::Track> track;
  {
    std::lock_guard guard(tracksLock);
    if (auto const found = tracks.find(identity); found != tracks.end()) track = found->second;
  }
  if (!track) return;
  stopListening(identity);
  auto stream = liveroom::AudioStream::fromTrack(track, {10, 48000, 2});
  if (!stream || !voice) return;
  voice->listen(std::make_shared<StreamInput>(std::move(stream)));
  listening[identity] = voice;
}

void RtcRoom::State::publishJob() {
  if (!room || micTrack) return;
  auto local = room->localParticipant().lock();
  if (!local) return;
  auto source = std::make_shared<liveroom::AudioSource>(48000, 2, 0);
  auto track = liveroom::LocalAudioTrack::createLocalAudioTrack("microphone", source);
  liveroom::TrackPublishOptions options;
  options.audioMaxBitrate = 128000;
  options.dtx = false;
  options.red = false;
  options.source = liveroom::TrackSource::microphone;
  if (auto published = local->publishTrack(track, options); !published)
    return spdlog::warn("hangout: couldn't publish the microphone: {}", published.error().message);
  // Set only after a successful publish, so a failed one can be tried again. micSource comes last:
  // until then captureFrame finds none and drops its blocks.
  micTrack = track;
  std::lock_guard guard(micLock);
  micSource = source;
}

void RtcRoom::State::unpublishJob() {
  {
    // The source goes first, so captureFrame drops new blocks before the track is withdrawn. A
    // block already under way keeps its own share of the source.
    std::lock_guard guard(micLock);
    micSource.reset();
  }
  if (!micTrack) return;
  auto const sid = micTrack->sid();
  if (room)
    if (auto local = room->localParticipant().lock())
      for (auto const& publication : local->trackPublications())
        if (publication && publication->sid() == sid) {
          if (auto unpublished = local->unpublishTrack(sid); !unpublished)
            spdlog::warn("hangout: couldn't unpublish the microphone: {}", unpublished.error().message);
          break;
        }
  // Forgotten even when the library refused, so the next publishJob makes a new track.
  micTrack.reset();
}

void RtcRoom::State::muteJob(bool muted) {
  // A mute needs a published track: one run before publishJob changes nothing and isn't
  // remembered.
  if (!micTrack) return;
  auto const set = muted ? micTrack->mute() : micTrack->unmute();
  if (!set) spdlog::warn("hangout: couldn't {} the microphone: {}", muted ? "mute" : "unmute", set.error().message);
}

void RtcRoom::attachVoice(std::string const& identity, std::shared_ptr<Voice> voice) {
  sequence->post([s = state, identity, voice = std::move(voice)] { s->attachJob(identity, voice); });
}

void RtcRoom::detachVoice(std::string const& identity) {
  sequence->post([s = state, identity] { s->stopListening(identity); });
}

void RtcRoom::publishMic() {
  sequence->post([s = state] { s->publishJob(); });
}

void RtcRoom::unpublishMic() {
  sequence->post([s = state] { s->unpublishJob(); });
}

void RtcRoom::setMicMuted(bool muted) {
  sequence->post([s = state, muted] { s->muteJob(muted); });
}

void RtcRoom::captureFrame(std::int16_t const* samples, std::size_t frames) {
  std::shared_ptr<liveroom::AudioSource> source;
  {
    // Held only to copy the pointer, so unpublishJob doesn't wait for a capture in progress.
    std::lock_guard guard(state->micLock);
    source = state->micSource;
  }
  if (!source) return;
  // Two samples a frame: 480 frames are 960 samples.
  std::size_t const n = 2 * frames;
  if (format::audible(samples, n))
    state->sentAudible.exchange(state->options.now ? state->options.now() : std::chrono::steady_clock::now());
  auto const captured = source->captureFrame(
      liveroom::AudioFrame(std::vector<std::int16_t>(samples, samples + n), 48000, 2, static_cast<int>(frames)), 20);
  if (!captured) spdlog::debug("hangout: capture frame dropped: {}", captured.error().message);
}

std::chrono::steady_clock::time_point RtcRoom::sentAudibleAt() const { return state->sentAudible.load(); }

void RtcRoom::startSdk() {
  std::lock_guard guard(sdkStartLock);
  if (std::exchange(sdkStartedOnce, true)) return;
  liveroom::initialize(3);
  liveroom::setLogCallback([](int level, std::string const& origin, std::string const& message) {
    if (level >= 4) spdlog::error("live room {}: {}", origin, message);
    else spdlog::warn("live room {}: {}", origin, message);
  });
  sdkRunning = true;
}

void RtcRoom::forgetSdkStart() {
  std::lock_guard guard(sdkStartLock);
  sdkStartedOnce = false;
  sdkRunning = false;
}

void RtcRoom::shutdownSdk() {
  shutdownSdk({[] { return std::chrono::steady_clock::now(); },
               [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }, kClosingWait});
}

void RtcRoom::shutdownSdk(Timing const& timing) {
  // Only the caller that clears the flag goes on. Giving up below leaves it cleared, so a later
  // call returns at once.
  if (!sdkRunning.exchange(false)) return;
  // With the default timing it looks every 50 ms for up to 2000 ms, about 40 times.
  auto const begun = timing.now();
  while (closingRooms.load() > 0 && timing.now() - begun < timing.wait) timing.sleep(kClosingLook);
  if (closingRooms.load() > 0) {
    spdlog::warn("hangout: a room is still closing, so the live room isn't shut down");
    return;
  }
  liveroom::shutdown();
}

bool RtcRoom::sdkStarted() { return sdkRunning.load(); }

void RtcRoom::closingBegan() { closingRooms.fetch_add(1); }

void RtcRoom::closingEnded() { closingRooms.fetch_sub(1); }

int RtcRoom::roomsClosing() { return closingRooms.load(); }

}  // namespace talvoro::hangout
