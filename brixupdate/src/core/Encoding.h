// Strict base64 (standard alphabet, padded) and lower-case hexadecimal. Each
// byte sequence has exactly one accepted text form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brixupdate {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<std::uint8_t const>;

std::string toBase64(ByteView bytes);
std::optional<Bytes> fromBase64(std::string_view text);

std::string toHex(ByteView bytes);
std::optional<Bytes> fromHex(std::string_view text);

// Views of text as bytes, for hashing and signing.
inline ByteView asBytes(std::string_view text) {
  return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

}  // namespace brixupdate
