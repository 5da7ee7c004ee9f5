/*
 * Computes SHA-256 with libsodium, either piece by piece or in one call that runs the same steps.
 */
#include "brixupdate/src/core/Sha256.h"

#include <sodium.h>

#include "brixupdate/src/core/Sodium.h"

namespace brixupdate {

struct Sha256::State {
  crypto_hash_sha256_state ctx;
};

Sha256::Sha256() : state(std::make_unique<State>()) {
  ensureSodium();
  crypto_hash_sha256_init(&state->ctx);
}

Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::update(std::span<std::uint8_t const> bytes) {
  // Hands over at most 1 GiB per call: 2.5 GiB goes in as 1, 1 and 0.5, and empty input makes no
  // call.
  constexpr std::size_t kPiece = std::size_t{1} << 30;
  while (!bytes.empty()) {
    std::size_t const n = bytes.size() < kPiece ? bytes.size() : kPiece;
    crypto_hash_sha256_update(&state->ctx, bytes.data(), n);
    bytes = bytes.subspan(n);
  }
}

// The state is not started again here, so another digest needs a new object.
Digest Sha256::finish() {
  Digest out{};
  crypto_hash_sha256_final(&state->ctx, out.data());
  return out;
}

Digest Sha256::of(std::span<std::uint8_t const> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

}  // namespace brixupdate
