// The refresh token's keychain as the GUI thread uses it, without waiting
// for the Secret Service: reads and writes run on the executor's workers,
// one at a time and in the order they were asked for.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/token_store.h"
#include "base/executor.h"

namespace talvoro::auth {

class TokenKeeper {
 public:
  TokenKeeper(Executor& executor, TokenStore store);
  // A write still waiting is made here, on the calling thread: a sign-in
  // just before the program quits is kept.
  ~TokenKeeper();
  TokenKeeper(TokenKeeper const&) = delete;
  TokenKeeper& operator=(TokenKeeper const&) = delete;

  // Each write replaces the stored item whole: of the writes still waiting,
  // only the newest is made.
  void save(std::string token);
  void clear();

  // Reads the stored token on the worker that calls it, after every write
  // asked for before; it may outlive the keeper.
  std::function<std::optional<std::string>()> reader() const;

  // Whether every write asked for is made. Read by tests.
  bool settled() const;

 private:
  struct State;
  void want(std::optional<std::string> token);

  Executor& executor;
  std::shared_ptr<State> state;
};

}  // namespace talvoro::auth
