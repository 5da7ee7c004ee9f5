// What the room host's control messages say, read as plain values: the
// participants and tracks they name, the datagrams a join offers, the
// reason a refusal gives; and how long the link pauses before it tries a
// dropped connection again.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/encoding.h"
#include "platform/liveroom/transport.h"

namespace talvoro::liveroom::detail {

// The pause before trying again after `drops` drops or failed attempts in a
// row: none after the first, then doubling from half a second up to eight,
// each stretched by up to half again (`draw` in [0, 1)) so that the rooms of
// a host that went down do not all come back in step.
std::chrono::milliseconds pauseAfter(int drops, double draw);

// The string under `key`; empty when there is none or it is not a string.
std::string textOf(nlohmann::json const& object, char const* key);

TrackPublication::Info trackOf(nlohmann::json const& object);
// A participant and those of its tracks that name a sid.
ParticipantInfo participantOf(nlohmann::json const& object);

// The datagrams a host offers one connection in its join answer.
struct Media {
  std::uint32_t session = 0;
  Bytes key;
};

// None when the answer offers none, or names a session or key that cannot
// be one (the audio then goes over the connection itself).
std::optional<Media> mediaOf(nlohmann::json const& message);

// The reason a refusal gives, in the room's numbering; a refusal that
// gives none is a failed join.
int refusalOf(nlohmann::json const& message);

nlohmann::json publishMessage(TrackPublication::Info const& track);

}  // namespace talvoro::liveroom::detail
