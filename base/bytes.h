// Byte buffers and views, and text seen as bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace talvoro {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<std::uint8_t const>;

inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

}  // namespace talvoro
