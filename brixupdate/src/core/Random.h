// Bytes from the operating system's cryptographically secure source, from the
// base library: it cannot fail (the process ends if the system source is
// unusable, which only happens on a broken system).
#pragma once

#include "base/random.h"

namespace brixupdate {

using talvoro::randomBytes;

}  // namespace brixupdate
