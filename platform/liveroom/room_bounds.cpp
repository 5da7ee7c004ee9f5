// What a room holds of what its host tells (room_bounds.h).
#include "platform/liveroom/room_bounds.h"

#include "base/utf8.h"

namespace talvoro::liveroom::detail {

// Counts bytes, not characters, and sets no lower bound: an empty identity passes.
bool named(std::string const& identity) { return identity.size() <= limits::kIdentityBytes; }

std::string refusalText(Refusal kind) {
  switch (kind) {
    case Refusal::longIdentity:
      return "the room host named something by more than " + std::to_string(limits::kIdentityBytes) +
             " bytes; it is left out";
    case Refusal::longName:
      return "the room host sent names longer than " + std::to_string(limits::kNameBytes) + " bytes; they are cut";
    case Refusal::longMetadata:
      return "the room host sent metadata longer than " + std::to_string(limits::kMetadataBytes) +
             " bytes; it is left out";
    case Refusal::manyTracks:
      return "a participant publishes more than " + std::to_string(limits::kTracks) +
             " tracks; the later ones are left out";
    case Refusal::manyParticipants:
      return "the room holds " + std::to_string(limits::kParticipants) + " participants; later arrivals are left out";
    case Refusal::queueFull:
      return "the room host tells more than the room can follow; changes are dropped";
  }
  // Reached only by a value outside the enumeration, since each enumerator returns above.
  return {};
}

// Works on its own copy and hands that back. Too long an identity turns the whole participant
// away, since a cut one could match somebody else's; a long name or metadata costs only that
// field.
std::optional<ParticipantInfo> boundParticipant(ParticipantInfo who, Refuse const& refuse) {
  if (!named(who.identity)) {
    refuse(Refusal::longIdentity);
    return std::nullopt;
  }
  if (who.name.size() > limits::kNameBytes) {
    who.name = std::string(utf8Prefix(who.name, limits::kNameBytes));
    refuse(Refusal::longName);
  }
  if (who.metadata.size() > limits::kMetadataBytes) {
    who.metadata.clear();
    refuse(Refusal::longMetadata);
  }
  std::vector<TrackPublication::Info> tracks;
  // Tracks that cannot be held go first, so they use up none of the places counted below.
  for (auto& track : who.tracks)
    if (boundTrack(track, refuse)) tracks.push_back(std::move(track));
  if (tracks.size() > limits::kTracks) {
    // Keeps the earliest tracks in the order the host listed them.
    tracks.resize(limits::kTracks);
    refuse(Refusal::manyTracks);
  }
  who.tracks = std::move(tracks);
  return who;
}

// May shorten the caller's track in place, even though it returns true.
bool boundTrack(TrackPublication::Info& track, Refuse const& refuse) {
  if (!named(track.sid)) {
    refuse(Refusal::longIdentity);
    return false;
  }
  if (track.name.size() > limits::kNameBytes) {
    track.name = std::string(utf8Prefix(track.name, limits::kNameBytes));
    refuse(Refusal::longName);
  }
  return true;
}

// A 5-byte identity, a 10-byte name, no metadata and one track with a 4-byte sid and a 3-byte name
// give 128 + 15 + 128 + 7 = 278.
std::size_t bytesOf(ParticipantInfo const& who) {
  std::size_t bytes = kStepBytes + who.identity.size() + who.name.size() + who.metadata.size();
  for (auto const& track : who.tracks) bytes += kStepBytes + track.sid.size() + track.name.size();
  return bytes;
}

// An empty list still counts kStepBytes, so a queued step is never free.
std::size_t bytesOf(std::vector<std::string> const& identities) {
  std::size_t bytes = kStepBytes;
  for (auto const& identity : identities) bytes += sizeof(std::string) + identity.size();
  return bytes;
}

}  // namespace talvoro::liveroom::detail
