// The refresh token's keychain as the GUI thread uses it, without waiting
// for the Secret Service: the keychain lives on a sequence of its own, where
// reads and writes are made one at a time and in the order they were asked
// for, whatever the executor's workers are busy with.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "auth/token_store.h"
#include "base/sequence_bound.h"

namespace talvoro::auth {

class TokenKeeper {
 public:
  explicit TokenKeeper(TokenStore store);
  // Waits for a write still waiting, which the sequence makes: a sign-in
  // just before the program quits is kept. With none it returns at once.
  ~TokenKeeper();
  TokenKeeper(TokenKeeper const&) = delete;
  TokenKeeper& operator=(TokenKeeper const&) = delete;

  // Each write replaces the stored item whole: of the writes still waiting,
  // only the newest is made.
  void save(std::string token);
  void clear();

  // Reads the stored token after every write asked for before, waiting for
  // the keychain's sequence: for a worker, never the GUI thread. It may
  // outlive the keeper.
  std::function<std::optional<std::string>()> reader() const;

  // Whether every write asked for is made. Read by tests.
  bool settled() const;

 private:
  struct Keychain;
  struct Pending;
  void want(std::optional<std::string> token);

  std::shared_ptr<Pending> pending;
  // Shared with the readers, which post to it.
  std::shared_ptr<SequenceBound<Keychain>> keychain;
};

}  // namespace talvoro::auth
