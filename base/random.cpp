/*
 * Everything here draws on one loop over getrandom, which returns only with the whole span filled
 * or ends the process.
 */
#include "base/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace talvoro {

void randomBytes(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    ssize_t const got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      // A signal came before any byte was delivered: ask again.
      if (errno == EINTR) continue;
      std::abort();
    }
    // A call may deliver fewer bytes than asked for; the next one continues behind them.
    filled += static_cast<std::size_t>(got);
  }
}

Bytes randomBytes(std::size_t count) {
  Bytes out(count);
  randomBytes(std::span<std::uint8_t>(out));
  return out;
}

std::string randomUuid() {
  std::uint8_t b[16] = {};
  randomBytes(b);
  // The version digit: 0xAB becomes 0x4B.
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
  // The top two bits become 10, so 0xFF turns into 0xBF.
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
  char out[37];
  std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
                b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return out;
}

}  // namespace talvoro
