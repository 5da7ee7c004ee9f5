#pragma once
// The short spoken lines that describe one pondle on its own page.

#include <string>

#include "format/time.h"
#include "sdk/models/Pondle.h"

namespace talvoro::format {

// A record of which only the id is known yet: no title and no author handle.
bool isBareReference(const sdk::models::Pondle& pondle);

// Title, author, place, time and length, content flags, counts, closed
// comments, listened, description: one line each, empty lines left out,
// joined by line feeds without a trailing one.
std::string pondleSummary(const sdk::models::Pondle& pondle, TimePoint now);

}  // namespace talvoro::format
