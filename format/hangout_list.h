#pragma once
// The row of a hangout in the list of live hangouts.

#include <optional>
#include <string>

#include "format/time.h"
#include "sdk/models/HangoutWithOwner.h"
#include "sdk/models/HangoutWithOwnerOccupancy.h"

namespace talvoro::format {

// "2 on stage, 5 in audience", "empty room"; empty when absent.
std::string occupancyText(const std::optional<sdk::models::HangoutWithOwnerOccupancy>& occupancy);

// "Evening chat, Bring a song, started by owl42 5 minutes ago, 2 on stage, 5 in audience".
std::string hangoutLabel(const sdk::models::HangoutWithOwner& hangout, TimePoint now);

}  // namespace talvoro::format
