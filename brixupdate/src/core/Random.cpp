#include "brixupdate/src/core/Random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace brixupdate {

void randomBytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t const got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();  // no secure randomness: never go on with guessable names
    }
    filled += static_cast<std::size_t>(got);
  }
}

}  // namespace brixupdate
