#include "brixupdate/src/core/Sodium.h"

#include <sodium.h>

#include <cstdlib>

namespace brixupdate {

void ensureSodium() {
  static bool const ready = [] {
    if (sodium_init() < 0) std::abort();  // no usable crypto: never verify anything
    return true;
  }();
  (void)ready;
}

}  // namespace brixupdate
