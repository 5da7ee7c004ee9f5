// The room's people and tracks: who the host says is there and what they
// publish, held within the limits (room_bounds.h), told to the delegate as
// events and fed the audio heard.
#include <utility>

#include "platform/liveroom/room_bounds.h"
#include "platform/liveroom/room_core.h"

namespace talvoro::liveroom::detail {

// Hands out a shared handle, so the participant outlives the lock even if a leave erases it from
// the room meanwhile.
std::shared_ptr<RemoteParticipant> RoomCore::remote(std::string const& identity) const {
  std::lock_guard guard(stateLock);
  auto const found = byIdentity.find(identity);
  return found == byIdentity.end() ? nullptr : found->second;
}

// remote() takes and releases stateLock itself. The mutex is not recursive, so it must not be held
// here before that call returns.
std::shared_ptr<Participant> RoomCore::anyone(std::string const& identity) const {
  if (auto who = remote(identity)) return who;
  std::lock_guard guard(stateLock);
  if (self && self->identity() == identity) return self;
  return nullptr;
}

// Takes the participant's lock, so a caller must not hold it already. The handle returned stays
// valid after the publication is erased from the list.
std::shared_ptr<TrackPublication> RoomCore::publicationOf(Participant const& who, std::string const& sid) const {
  std::lock_guard guard(who.lock);
  for (auto const& publication : who.publications)
    if (publication->info.sid == sid) return publication;
  return nullptr;
}

std::optional<ParticipantInfo> RoomCore::bounded(ParticipantInfo who) {
  return boundParticipant(std::move(who), [this](Refusal kind) { refuseOnce(kind); });
}

bool RoomCore::boundedTrack(TrackPublication::Info& track) {
  return boundTrack(track, [this](Refusal kind) { refuseOnce(kind); });
}

// Finds the participant or makes one. For an identity already held, the name and metadata are
// refreshed and only unknown tracks are added, with no second onParticipantConnected. Returns null
// when the room is full.
std::shared_ptr<RemoteParticipant> RoomCore::addRemote(ParticipantInfo const& info, bool announce) {
  auto who = remote(info.identity);
  bool const fresh = !who;
  if (fresh) {
    std::unique_lock guard(stateLock);
    if (others.size() >= limits::kParticipants) {
      // refuseOnce reaches the log callback, which must not run under stateLock: a callback asking
      // the room for its participants would wait for itself.
      guard.unlock();
      refuseOnce(Refusal::manyParticipants);
      return nullptr;
    }
    who = std::make_shared<RemoteParticipant>(info.identity);
    others.push_back(who);
    byIdentity.emplace(info.identity, who);
  }
  {
    std::lock_guard guard(who->lock);
    who->displayName = info.name;
    who->meta = info.metadata;
  }
  // Told with no lock held, so the delegate may call back into the room, and before the tracks, so
  // it knows the participant when their events come.
  if (announce && fresh) tell([&](RoomDelegate& d) { d.onParticipantConnected(ParticipantConnectedEvent{who}); });
  for (auto const& track : info.tracks) addRemoteTrack(who, track, announce);
  return who;
}

void RoomCore::addRemoteTrack(std::shared_ptr<RemoteParticipant> const& who, TrackPublication::Info const& info,
                              bool announce) {
  // A track listed in the join and then published again under the same sid is added once.
  if (publicationOf(*who, info.sid)) return;
  auto track = std::make_shared<RemoteAudioTrack>();
  {
    std::lock_guard guard(track->lock);
    track->trackSid = info.sid;
    track->trackName = info.name;
    track->isMuted = info.muted;
  }
  // Set before the publication can be found by others, because the feed wants its play-out before
  // any stream attaches.
  if (link) track->feed->setPlayout(link->playout(who->identity(), info.sid));
  auto publication = std::make_shared<TrackPublication>(info, track);
  {
    std::unique_lock guard(who->lock);
    // Checked here as well as in boundParticipant, since trackPublished adds tracks one by one to
    // a list that may already be full.
    if (who->publications.size() >= limits::kTracks) {
      guard.unlock();
      refuseOnce(Refusal::manyTracks);
      return;
    }
    who->publications.push_back(publication);
  }
  // Captures shared handles, because the step may run after this call has returned.
  auto subscribed = [this, who, track, publication] {
    tell([&](RoomDelegate& d) { d.onTrackSubscribed(TrackSubscribedEvent{who, track, publication}); });
  };
  if (announce) {
    tell([&](RoomDelegate& d) { d.onTrackPublished(TrackPublishedEvent{who, publication}); });
    subscribed();
  } else {
    // Tracks found present at connect are subscribed once the room is up.
    post(subscribed, kStepBytes);
  }
}

// Events from the link: each becomes one step of the event thread, held
// within the limits before it is queued.
void RoomCore::participantJoined(ParticipantInfo const& info) {
  auto who = bounded(info);
  if (!who) return;
  // Counted before the next line moves the participant's contents away.
  std::size_t const bytes = bytesOf(*who);
  post([this, who = std::move(*who)] { addRemote(who, true); }, bytes);
}

void RoomCore::participantLeft(std::string const& identity) {
  if (!named(identity)) return;
  // The lookup waits for the event thread: steps run in the order queued, so a join queued just
  // before this leave has been applied by then.
  post(
      [this, identity] {
        auto who = remote(identity);
        if (!who) return;
        for (auto const& publication : who->trackPublications())
          if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) {
            track->feed->end();
            tell([&](RoomDelegate& d) { d.onTrackUnsubscribed(TrackUnsubscribedEvent{who, track, publication}); });
          }
        {
          // Both containers change under one lock so that they keep naming the same people. Until
          // here the delegate's unsubscribe calls still find the participant in the room;
          // onParticipantDisconnected no longer does, though `who` keeps the object alive.
          std::lock_guard guard(stateLock);
          std::erase(others, who);
          byIdentity.erase(identity);
        }
        tell([&](RoomDelegate& d) { d.onParticipantDisconnected(ParticipantDisconnectedEvent{who}); });
      },
      kStepBytes + identity.size());
}

void RoomCore::trackPublished(std::string const& identity, TrackPublication::Info const& info) {
  // Copied because boundedTrack may cut the name, and the bytes below are those of the cut copy.
  auto track = info;
  if (!named(identity) || !boundedTrack(track)) return;
  std::size_t const bytes = kStepBytes + identity.size() + track.sid.size() + track.name.size();
  post(
      [this, identity, track] {
        if (auto who = remote(identity)) addRemoteTrack(who, track, true);
      },
      bytes);
}

void RoomCore::trackUnpublished(std::string const& identity, std::string const& sid) {
  if (!named(identity) || !named(sid)) return;
  post(
      [this, identity, sid] {
        auto who = remote(identity);
        if (!who) return;
        auto publication = publicationOf(*who, sid);
        if (!publication) return;
        {
          // Removed before the delegate is told, so audio() finds no publication for this sid from
          // here on and drops its frames. The local handle keeps the publication alive for the
          // event.
          std::lock_guard guard(who->lock);
          std::erase(who->publications, publication);
        }
        auto track = publication->track();
        if (auto remoteTrack = std::dynamic_pointer_cast<RemoteAudioTrack>(track)) remoteTrack->feed->end();
        tell([&](RoomDelegate& d) { d.onTrackUnsubscribed(TrackUnsubscribedEvent{who, track, publication}); });
      },
      kStepBytes + identity.size() + sid.size());
}

void RoomCore::trackMuted(std::string const& identity, std::string const& sid, bool muted) {
  if (!named(identity) || !named(sid)) return;
  post(
      [this, identity, sid, muted] {
        // Looks among remote and local participants alike, since setMuted reports the own mute
        // through here too.
        auto who = anyone(identity);
        if (!who) return;
        auto publication = publicationOf(*who, sid);
        if (!publication) return;
        {
          std::lock_guard guard(publication->lock);
          // Only a change is told: muting twice in a row gives one onTrackMuted, also when the
          // host repeats a mute the room has already reported itself.
          if (publication->isMuted == muted) return;
          publication->isMuted = muted;
        }
        // The publication and its track each keep a flag under their own lock. The first lock is
        // released before the second is taken, so the two are never held together.
        if (auto track = publication->track()) {
          std::lock_guard guard(track->lock);
          track->isMuted = muted;
        }
        TrackMutedEvent event{who, publication};
        tell([&](RoomDelegate& d) { muted ? d.onTrackMuted(event) : d.onTrackUnmuted(event); });
      },
      kStepBytes + identity.size() + sid.size());
}

void RoomCore::metadataChanged(std::string const& identity, std::string const& metadata) {
  if (!named(identity)) return;
  // Too long a change leaves the earlier metadata standing, whereas a participant who joins with
  // too much is held with none.
  if (metadata.size() > limits::kMetadataBytes) {
    refuseOnce(Refusal::longMetadata);
    return;
  }
  post(
      [this, identity, metadata] {
        auto who = anyone(identity);
        if (!who) return;
        std::string old;
        {
          std::lock_guard guard(who->lock);
          // Reads the old value and sets the new one under a single lock, so the event's pair
          // belongs together. Equal values are not filtered out: the same metadata sent again is
          // told again.
          old = std::exchange(who->meta, metadata);
        }
        tell([&](RoomDelegate& d) {
          d.onParticipantMetadataChanged(ParticipantMetadataChangedEvent{who, old, metadata});
        });
      },
      kStepBytes + identity.size() + metadata.size());
}

void RoomCore::audio(std::string const& identity, std::string const& sid, AudioFrame frame) {
  // Audio skips the event queue: a slow delegate must not hold voices back.
  auto who = remote(identity);
  // A frame that overtakes the queued step adding its participant or track finds nothing here and
  // is dropped.
  if (!who) return;
  auto publication = publicationOf(*who, sid);
  if (!publication) return;
  if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) track->feed->deliver(std::move(frame));
}

// Ends the feed at once on the calling thread, past any queued steps. The publication stays listed
// and the delegate hears nothing; both are left to trackUnpublished or participantLeft.
void RoomCore::trackEnded(std::string const& identity, std::string const& sid) {
  auto who = remote(identity);
  if (!who) return;
  if (auto publication = publicationOf(*who, sid))
    if (auto track = std::dynamic_pointer_cast<RemoteAudioTrack>(publication->track())) track->feed->end();
}

}  // namespace talvoro::liveroom::detail
