// Ed25519 (pure, SHA-512) signatures of package statements, and the secret
// key file of the publishing tools.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

using PublicKey = std::array<std::uint8_t, 32>;
using SignatureBytes = std::array<std::uint8_t, 64>;

class SecretKey {
 public:
  // The 32-byte seed followed by the 32-byte public key.
  std::array<std::uint8_t, 64> secretKey{};
  PublicKey publicKey{};

  ~SecretKey();
  SecretKey(SecretKey const&) = default;
  SecretKey& operator=(SecretKey const&) = default;

  static SecretKey generate();
  static SecretKey fromSeed(std::span<std::uint8_t const, 32> seed);
  static Result<SecretKey> parseFile(std::string_view text);

  std::string toFile() const;
  SignatureBytes sign(std::span<std::uint8_t const> message) const;

 private:
  SecretKey() = default;
};

bool verifySignature(PublicKey const& publicKey, std::span<std::uint8_t const> message,
                     SignatureBytes const& signature);

// A key written as strict base64 of exactly 32 bytes.
std::optional<PublicKey> parsePublicKey(std::string_view text);

}  // namespace brixupdate
