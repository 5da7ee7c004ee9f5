// Bytes from the system's cryptographically secure source. There is no
// fallback: when the source fails the process ends, since guessable keys,
// names or ids are worse than none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/bytes.h"

namespace talvoro {

void randomBytes(std::span<std::uint8_t> out);
Bytes randomBytes(std::size_t count);

// A random (version 4) UUID in its lowercase text form,
// "xxxxxxxx-xxxx-4xxx-[89ab]xxx-xxxxxxxxxxxx".
std::string randomUuid();

}  // namespace talvoro
