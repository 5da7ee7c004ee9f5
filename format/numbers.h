#pragma once
// Number helpers shared by the text builders (not part of their interface).

#include <cmath>
#include <cstdint>
#include <limits>

namespace talvoro::format::detail {

// Rounds to the nearest whole number, halves away from zero. Counts and lengths
// arrive as doubles from the service: not-a-number gives 0 and values beyond
// the 64-bit range saturate instead of overflowing.
inline std::int64_t roundCount(double value) {
  if (std::isnan(value)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  double r = std::round(value);
  if (r >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (r < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// A length in seconds rounded to whole seconds; negatives and not-a-number are 0.
inline std::int64_t roundSeconds(double seconds) {
  if (std::isnan(seconds) || seconds < 0) return 0;
  return roundCount(seconds);
}

// Adds without overflowing: the sum saturates at the ends of the 64-bit range.
inline std::int64_t addSaturating(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace talvoro::format::detail
