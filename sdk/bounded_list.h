#pragma once

// The member kind of a list that a forgiving record reads with a bound
// (`max=N` in the schema): at most N items are read, and the items of the
// right kind past them are only counted, so a peer's answer cannot decide
// how much a record holds.

#include <cstddef>
#include <vector>

namespace talvoro::sdk {

template <class T, std::size_t N>
struct BoundedList {
  static constexpr std::size_t bound = N;

  std::vector<T> items;
  std::size_t left = 0;  // items of the right kind past the bound, not read

  bool operator==(const BoundedList&) const = default;
};

}  // namespace talvoro::sdk
