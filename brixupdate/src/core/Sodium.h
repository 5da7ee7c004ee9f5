// Initialises the crypto library once per process, before its first use.
#pragma once

namespace brixupdate {

void ensureSodium();

}  // namespace brixupdate
