// Proof keys for the e-mailed sign-in link (S256) and URL-safe random tokens.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace talvoro::auth {

struct PkcePair {
  std::string verifier;
  std::string challenge;
};

std::array<std::uint8_t, 32> sha256(std::span<std::uint8_t const> data);
std::string base64UrlNoPad(std::span<std::uint8_t const> data);
std::string challengeFor(std::string_view verifier);
// Throws std::system_error when the system's random source fails.
PkcePair makePkcePair();
std::string randomToken(std::size_t bytes);

}  // namespace talvoro::auth
