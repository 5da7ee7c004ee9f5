// The sign-in session for tests: a state the test sets and tokens handed
// out at once, or a failure.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "auth/session_access.h"
#include "base/signal.h"

namespace talvoro::testing {

// Answers token requests from preset fields: accessToken notes the request, then runs its callback
// before returning. State changes made through set are stored before they are signalled, so a
// watcher that reads state() sees the new one.
class FakeSession final : public auth::SessionAccess {
 public:
  using State = auth::AuthState;

  FakeSession() = default;
  FakeSession(State state, std::optional<Error> failure) : current(state), failure(std::move(failure)) {}

  State state() const override { return current; }
  std::shared_ptr<void> watch(std::function<void(State)> changed) override {
    return std::make_shared<Signal<State>::Connection>(signal.connect(std::move(changed)));
  }
  void accessToken(TokenCallback done, std::chrono::seconds minimum) override {
    ++requests;
    lastMinimum = minimum;
    // A failure wins over the token and stays in force until the test resets it.
    if (failure) done(*failure);
    else done(token);
  }
  void set(State state) {
    current = state;
    signal.emit(state);
  }

  // Assigning this directly changes what state() returns without signalling watchers.
  State current = State::signedOut;
  std::optional<Error> failure;
  std::string token = "tok";
  int requests = 0;
  std::chrono::seconds lastMinimum{0};

 private:
  Signal<State> signal;
};

}  // namespace talvoro::testing
