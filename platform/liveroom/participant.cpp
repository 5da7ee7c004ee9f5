// Tracks, publications and participants as the room holds them; a local
// track's frames and mute go through the room it is published in.
#include <algorithm>

#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom {

std::string Track::sid() const {
  std::lock_guard guard(lock);
  return trackSid;
}
std::string Track::name() const {
  std::lock_guard guard(lock);
  return trackName;
}
bool Track::muted() const {
  std::lock_guard guard(lock);
  return isMuted;
}

RemoteAudioTrack::RemoteAudioTrack() : feed(std::make_shared<detail::RemoteTrackFeed>()) {}

bool TrackPublication::muted() const {
  std::lock_guard guard(lock);
  return isMuted;
}
std::shared_ptr<Track> TrackPublication::track() const {
  std::lock_guard guard(lock);
  return heldTrack;
}

std::string Participant::name() const {
  std::lock_guard guard(lock);
  return displayName;
}
std::string Participant::metadata() const {
  std::lock_guard guard(lock);
  return meta;
}
std::vector<std::shared_ptr<TrackPublication>> Participant::trackPublications() const {
  std::lock_guard guard(lock);
  return publications;
}

AudioSource::AudioSource(int sampleRate, int numChannels, int /*queueSizeMs*/) : rate(sampleRate), channels(numChannels) {}

Result<Unit> AudioSource::captureFrame(AudioFrame const& frame, int timeoutMs) {
  if (frame.sampleRate != rate || frame.numChannels != channels || frame.samplesPerChannel <= 0 ||
      frame.data.size() != static_cast<std::size_t>(frame.samplesPerChannel) * static_cast<std::size_t>(channels))
    return detail::refusal("the frame does not match the audio source");
  std::shared_ptr<detail::RoomCore> room;
  std::string track;
  {
    std::lock_guard guard(lock);
    room = core.lock();
    track = sid;
  }
  if (!room) return Unit{};  // not published: the frame goes nowhere
  if (!TRY(room->send(track, frame, std::chrono::milliseconds(std::max(timeoutMs, 0))))) dropped.fetch_add(1);
  return Unit{};
}

std::uint64_t AudioSource::droppedFrames() const { return dropped.load(); }

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::createLocalAudioTrack(std::string name,
                                                                        std::shared_ptr<AudioSource> source) {
  auto track = std::make_shared<LocalAudioTrack>();
  track->trackName = std::move(name);
  track->audioSource = std::move(source);
  return track;
}

Result<Unit> LocalAudioTrack::mute() { return setMuted(true); }
Result<Unit> LocalAudioTrack::unmute() { return setMuted(false); }

Result<Unit> LocalAudioTrack::setMuted(bool value) {
  std::shared_ptr<detail::RoomCore> room;
  if (audioSource) {
    std::lock_guard guard(audioSource->lock);
    room = audioSource->core.lock();
  }
  if (room) return room->setMuted(*this, value);
  std::lock_guard guard(lock);
  isMuted = value;
  return Unit{};
}

Result<std::shared_ptr<TrackPublication>> LocalParticipant::publishTrack(std::shared_ptr<LocalAudioTrack> const& track,
                                                                         TrackPublishOptions const& options) {
  auto room = core.lock();
  if (!room) return detail::refusal("the room is gone");
  if (!track) return detail::refusal("no track to publish");
  return room->publish(track, options);
}

Result<Unit> LocalParticipant::unpublishTrack(std::string const& sid) {
  auto room = core.lock();
  if (!room) return detail::refusal("the room is gone");
  return room->unpublish(sid);
}

}  // namespace talvoro::liveroom
