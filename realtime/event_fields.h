// Reading the members of a realtime event's data, which a peer fills and may
// fill wrongly: nothing here throws.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

namespace talvoro::realtime {

// An integer member: `fallback` when absent or when the data is no object; a
// fraction counts by its whole part (toward zero) and numbers past the
// integer range saturate. A member that is present but not a number also
// reads as `fallback`, with a warning in the log: a peer's bad event must
// never end the program.
std::int64_t intMember(nlohmann::json const& data, char const* name, std::int64_t fallback);

}  // namespace talvoro::realtime
