// What the realtime service needs of the sign-in session: its state, its
// changes and access tokens. The session manager is reached through this.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/result.h"

namespace talvoro::realtime {

class SessionLink {
 public:
  // Numbered like the session manager's states.
  enum class State { signedOut = 0, restoring = 1, awaitingLink = 2, signedIn = 3 };

  virtual ~SessionLink() = default;
  virtual State state() const = 0;
  // Calls `changed` on the GUI thread with each new state for as long as the
  // returned handle lives.
  virtual std::shared_ptr<void> watch(std::function<void(State)> changed) = 0;
  // Delivers on the GUI thread an access token valid for at least
  // `minValiditySeconds`, or an error.
  virtual void accessToken(std::function<void(Result<std::string>)> done, int minValiditySeconds) = 0;
};

}  // namespace talvoro::realtime
