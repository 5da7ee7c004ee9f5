// How an arriving update stands to the one held, what to speak of texts
// that piled up, and whose turn it is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "games/records.h"

namespace talvoro::games {

enum class Arrival : std::int32_t { Old = 0, Next = 1, Gap = 2 };

// `last`: the sequence number held; `seq`: the arriving one.
Arrival arrivalOf(std::int64_t last, std::int64_t seq);
// Fewer than seven texts as they are; more as a count and the last two.
std::vector<std::string> missedLines(std::vector<std::string> const& lines);
// Some seat is both the user's and the one whose turn it is.
bool isMyTurn(View const& view);
// Some game action (not a "table." one) is offered in the main list.
bool waitsOnYou(View const& view);

}  // namespace talvoro::games
