/*
 * Reads one integer out of an event's JSON, with a range check of its own for each way the library
 * can store a number.
 */
#include "realtime/event_fields.h"

#include <cmath>
#include <limits>

#include <spdlog/spdlog.h>

namespace talvoro::realtime {

std::int64_t intMember(nlohmann::json const& data, char const* name, std::int64_t fallback) {
  if (!data.is_object()) return fallback;
  auto const found = data.find(name);
  if (found == data.end() || found->is_null()) return fallback;
  if (found->is_number_integer()) {
    // The parser stores non-negative literals as unsigned, so 9223372036854775808 comes here and
    // reads as 9223372036854775807 instead of wrapping to a negative.
    if (found->is_number_unsigned()) {
      auto const value = found->get<std::uint64_t>();
      auto const top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
      return value > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(value);
    }
    return found->get<std::int64_t>();
  }
  if (found->is_number_float()) {
    double const value = std::trunc(found->get<double>());
    // 2^63 itself is out of range; a cast past the range would be undefined.
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    // Strictly less: -2^63 is itself a valid result, so only values below it saturate.
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
  }
  spdlog::warn("realtime: \"{}\" is not a number ({}); reading {}", name, found->type_name(), fallback);
  return fallback;
}

}  // namespace talvoro::realtime
