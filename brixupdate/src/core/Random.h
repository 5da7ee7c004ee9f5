// Bytes from the operating system's cryptographically secure source.
#pragma once

#include <cstdint>
#include <span>

namespace brixupdate {

// Fills the buffer; it cannot fail (the process ends if the system source
// is unusable, which only happens on a broken system).
void randomBytes(std::span<std::uint8_t> out);

}  // namespace brixupdate
