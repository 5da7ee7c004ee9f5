// Base64 (standard alphabet, padded), base64url (URL alphabet, unpadded) and
// lower-case hexadecimal. The readers are strict: each byte sequence has
// exactly one accepted text form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"

namespace talvoro {

std::string toBase64(ByteView bytes);
std::optional<Bytes> fromBase64(std::string_view text);

std::string toBase64Url(ByteView bytes);
std::optional<Bytes> fromBase64Url(std::string_view text);

std::string toHex(ByteView bytes);
std::optional<Bytes> fromHex(std::string_view text);

}  // namespace talvoro
