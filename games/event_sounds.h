// Which sounds of the game bank mark the events of one table update (at
// most three, turn sounds last), under the table's own sound map with a
// built-in map of cue sounds to fall back on, and the sound of a refusal.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "games/records.h"

namespace talvoro::games {

// Whether the bank holds a sound of that name; empty: every name does.
using HasSound = std::function<bool(std::string const&)>;

// The built-in sound map.
nlohmann::json defaultSounds();
// One sound entry read for a cue: a name, an empty name for silence, or
// nothing when the entry says nothing for the cue.
std::optional<std::string> choose(nlohmann::json const& entry, std::string const& cue);
// The sound of one event; a returned name is never empty.
std::optional<std::string> soundFor(Event const& event, nlohmann::json const& sounds, HasSound const& has);
// The names to play for one update, in order.
std::vector<std::string> soundsFor(std::vector<Event> const& events, nlohmann::json const& sounds, HasSound const& has);
std::string refusedSound(nlohmann::json const& sounds);

}  // namespace talvoro::games
