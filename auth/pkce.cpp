/*
 * Draws random bytes for tokens and PKCE verifiers, and derives each challenge from its verifier.
 */
#include "auth/pkce.h"

#include "base/encoding.h"
#include "base/random.h"
#include "base/sha256.h"

namespace talvoro::auth {

// Hashes the verifier's encoded text, not the bytes behind it, as S256 demands.
std::string challengeFor(std::string_view verifier) { return toBase64Url(Sha256::of(verifier)); }

PkcePair makePkcePair() {
  PkcePair pair;
  pair.verifier = toBase64Url(randomBytes(32));
  pair.challenge = challengeFor(pair.verifier);
  return pair;
}

std::string randomToken(std::size_t bytes) { return toBase64Url(randomBytes(bytes)); }

}  // namespace talvoro::auth
