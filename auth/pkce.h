// Proof keys for the e-mailed sign-in link (S256) and URL-safe random tokens.
// The random source never fails quietly: when it is unusable the process ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvoro::auth {

struct PkcePair {
  std::string verifier;
  std::string challenge;
};

std::string challengeFor(std::string_view verifier);
PkcePair makePkcePair();
std::string randomToken(std::size_t bytes);

}  // namespace talvoro::auth
