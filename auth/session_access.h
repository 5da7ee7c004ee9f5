// What the other layers use of the sign-in session: its state, its changes
// and access tokens. The session manager provides it; tests put a fake in
// its place.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"

namespace talvoro::auth {

enum class AuthState { signedOut = 0, restoring = 1, awaitingLink = 2, signedIn = 3 };

class SessionAccess {
 public:
  using TokenCallback = std::function<void(Result<std::string>)>;

  virtual ~SessionAccess() = default;
  virtual AuthState state() const = 0;
  // Calls `changed` on the GUI thread with each new state for as long as the
  // returned handle lives.
  virtual std::shared_ptr<void> watch(std::function<void(AuthState)> changed) = 0;
  // Delivers on the GUI thread an access token valid for at least
  // `minimumValidity`, or an error.
  virtual void accessToken(TokenCallback callback, std::chrono::seconds minimumValidity) = 0;
};

}  // namespace talvoro::auth
