// Client of the hosted auth service's REST API under "/auth/v1". Every call
// blocks for one exchange and answers a Result; it keeps no session.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/cancel.h"

namespace talvoro::http {
class Client;
}

namespace talvoro::auth {

struct AuthConfig {
  std::string url;  // without a trailing slash
  std::string publishableKey;
};

struct Session {
  std::string accessToken;
  std::string refreshToken;
  std::string userId;
  std::string email;
  std::chrono::system_clock::time_point expiresAt{};

  friend bool operator==(Session const&, Session const&) = default;
};

using SystemClock = std::function<std::chrono::system_clock::time_point()>;

// Reads a token answer. A key that should hold a string or a number but
// holds another type is the "parse" error.
Result<Session> sessionFromTokenResponse(nlohmann::json const& answer,
                                 std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

class SupabaseAuth {
 public:
  explicit SupabaseAuth(AuthConfig config);
  // For tests: another HTTP client and clock.
  SupabaseAuth(AuthConfig config, http::Client& client, SystemClock clock);

  Result<Unit> sendMagicLink(std::string const& email, std::string const& redirectTo,
                             std::string const& challenge) const;
  Result<Session> exchangeCode(std::string const& code, std::string const& verifier) const;
  Result<Session> verifyEmailCode(std::string const& email, std::string const& code) const;
  Result<Session> refresh(std::string const& refreshToken) const;
  Result<Session> sessionFromTokens(std::string const& accessToken, std::string const& refreshToken,
                                    std::int64_t expiresIn) const;
  Result<Unit> signOut(std::string const& accessToken) const;

 private:
  AuthConfig config;
  http::Client* client;
  SystemClock clock;
};

}  // namespace talvoro::auth
