// What a room holds of what its host tells, within `limits` (liveroom.h):
// identities and sids that are too long are left out, names are cut at a
// character's edge, metadata that is too long is dropped, and a
// participant's tracks past the limit are left out. Each kind of refusal
// is said once in a room's life (RoomCore::refuseOnce).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/liveroom/transport.h"

namespace talvoro::liveroom::detail {

enum class Refusal : int { longIdentity, longName, longMetadata, manyParticipants, manyTracks, queueFull };

// What the log says of a refusal.
std::string refusalText(Refusal kind);

// An identity or sid the room can hold.
bool named(std::string const& identity);

using Refuse = std::function<void(Refusal)>;

// The participant as the room holds it; none for one that cannot be held
// at all. `refuse` hears each refusal, in the order they were made.
std::optional<ParticipantInfo> boundParticipant(ParticipantInfo who, Refuse const& refuse);
// Whether the track can be held; its name is cut to the limit.
bool boundTrack(TrackPublication::Info& track, Refuse const& refuse);

// What one queued event step holds besides itself, roughly.
inline constexpr std::size_t kStepBytes = 128;
// What a step that carries these holds, roughly.
std::size_t bytesOf(ParticipantInfo const& who);
std::size_t bytesOf(std::vector<std::string> const& identities);

}  // namespace talvoro::liveroom::detail
