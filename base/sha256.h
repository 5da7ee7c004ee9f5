// SHA-256 through libcrypto, which uses the processor's SHA instructions
// where there are any, opened with the first hash (sha256_module.h).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "base/bytes.h"

namespace talvoro {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(Sha256&&) noexcept;
  Sha256& operator=(Sha256&&) noexcept;
  Sha256(Sha256 const&) = delete;
  Sha256& operator=(Sha256 const&) = delete;

  void update(ByteView bytes);
  // Completes the digest; the object is not used afterwards.
  Digest finish();

  static Digest of(ByteView bytes);
  static Digest of(std::string_view text) { return of(asBytes(text)); }

 private:
  struct State;
  std::unique_ptr<State> state;
};

}  // namespace talvoro
