/*
 * Makes, stores and uses Ed25519 keys through libsodium. A secret key comes from random bytes or
 * from a key file, and both ways end in fromSeed, which derives the pair from 32 bytes. toFile
 * writes that seed back, so a written file parses to the same key. generate and parseFile wipe
 * their seed buffers once the key is derived.
 */
#include "brixupdate/src/core/Signature.h"

#include <sodium.h>

#include <algorithm>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Random.h"
#include "brixupdate/src/core/Sodium.h"

namespace brixupdate {
namespace {

constexpr std::string_view kFileHeader = "brixupdate secret key v1";

// Cuts the next line (without its line feed) off the front of `rest`.
std::string_view takeLine(std::string_view& rest) {
  // With no line feed left, npos makes the line all of the remaining text, so the last line needs
  // no terminator.
  std::size_t const at = rest.find('\n');
  std::string_view line = rest.substr(0, at);
  rest = at == std::string_view::npos ? std::string_view{} : rest.substr(at + 1);
  return line;
}

// Drops one carriage return at most, which lets files with CRLF line ends parse.
std::string_view dropCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

// sodium_memzero is used because a compiler may drop a plain fill of an object about to die. Each
// copy of a key wipes its own bytes.
SecretKey::~SecretKey() { sodium_memzero(secretKey.data(), secretKey.size()); }

SecretKey SecretKey::generate() {
  std::array<std::uint8_t, 32> seed{};
  randomBytes(seed);
  SecretKey key = fromSeed(seed);
  sodium_memzero(seed.data(), seed.size());
  return key;
}

SecretKey SecretKey::fromSeed(std::span<std::uint8_t const, 32> seed) {
  ensureSodium();
  SecretKey key;
  crypto_sign_seed_keypair(key.publicKey.data(), key.secretKey.data(), seed.data());
  return key;
}

Result<SecretKey> SecretKey::parseFile(std::string_view text) {
  std::string_view rest = text;
  std::string_view const first = takeLine(rest);
  if (first.empty() || dropCarriageReturn(first) != kFileHeader) {
    return Error{ErrorCode::invalidArgument, "not a brixupdate secret key file"};
  }
  std::string_view const keyLine = dropCarriageReturn(takeLine(rest));
  auto seed = fromBase64(keyLine);
  if (!seed || seed->size() != 32) {
    // Bytes of the wrong length may still be part of a key, so they are wiped as well.
    if (seed) sodium_memzero(seed->data(), seed->size());
    return Error{ErrorCode::invalidArgument, "the secret key file's key line is not 32 bytes of base64"};
  }
  // Blank lines may follow the key; other text refuses the whole file.
  while (!rest.empty()) {
    if (!dropCarriageReturn(takeLine(rest)).empty()) {
      sodium_memzero(seed->data(), seed->size());
      return Error{ErrorCode::invalidArgument, "unexpected text after the key in the secret key file"};
    }
  }
  SecretKey key = fromSeed(std::span<std::uint8_t const, 32>(seed->data(), 32));
  sodium_memzero(seed->data(), seed->size());
  return key;
}

std::string SecretKey::toFile() const {
  // Writes only the first half, the seed, since the public half can be derived again.
  return std::string(kFileHeader) + "\n" + toBase64(std::span(secretKey.data(), 32)) + "\n";
}

SignatureBytes SecretKey::sign(std::span<std::uint8_t const> message) const {
  ensureSodium();
  SignatureBytes signature{};
  crypto_sign_detached(signature.data(), nullptr, message.data(), message.size(), secretKey.data());
  return signature;
}

bool verifySignature(PublicKey const& publicKey, std::span<std::uint8_t const> message,
                     SignatureBytes const& signature) {
  ensureSodium();
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), publicKey.data()) == 0;
}

std::optional<PublicKey> parsePublicKey(std::string_view text) {
  auto bytes = fromBase64(text);
  // The length must be checked before the copy, which would otherwise write past the 32-byte
  // array.
  if (!bytes || bytes->size() != 32) return std::nullopt;
  PublicKey key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  return key;
}

}  // namespace brixupdate
