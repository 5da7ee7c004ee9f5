// Strict base64 (standard alphabet, padded) and lower-case hexadecimal, from
// the base library. Each byte sequence has exactly one accepted text form.
#pragma once

#include "base/bytes.h"
#include "base/encoding.h"

namespace brixupdate {

using talvoro::asBytes;
using talvoro::Bytes;
using talvoro::ByteView;
using talvoro::fromBase64;
using talvoro::fromHex;
using talvoro::toBase64;
using talvoro::toHex;

}  // namespace brixupdate
