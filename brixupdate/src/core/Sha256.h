// Incremental SHA-256, from the base library.
#pragma once

#include "base/sha256.h"

namespace brixupdate {

using talvoro::Digest;
using talvoro::Sha256;

}  // namespace brixupdate
