// Which stored pondle a list row shows: lists keep the service's order and
// may show it last first.
#pragma once

#include <cstddef>

namespace talvoro::ui {

// The stored index shown at list row `row` of `count` rows.
inline std::size_t storedIndex(std::size_t row, std::size_t count, bool reversed) {
  return reversed ? count - 1 - row : row;
}

}  // namespace talvoro::ui
