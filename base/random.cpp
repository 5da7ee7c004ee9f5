#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

namespace talvoro {

void randomBytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t const got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      std::abort();
    }
    filled += static_cast<std::size_t>(got);
  }
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  randomBytes(std::span<std::uint8_t>(out));
  return out;
}

}  // namespace talvoro
