#include "auth/token_keeper.h"

#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro::auth {

struct TokenKeeper::State {
  explicit State(TokenStore store_) : store(std::move(store_)) {}

  // Makes the write still waiting, if any; the caller holds `keychain`.
  void writeWanted() {
    std::optional<std::optional<std::string>> next;
    {
      std::lock_guard guard(lock);
      next = std::exchange(wanted, std::nullopt);
    }
    if (!next) return;
    if (!*next) {
      store.clear();
      return;
    }
    if (store.save(**next)) {
      saveFailing = false;
    } else if (!std::exchange(saveFailing, true)) {
      // Told once until a save works again: a locked keychain refuses every
      // refresh of the session alike. The token itself is never logged.
      spdlog::warn("auth: the keychain refused the session; the one kept before stays, and a later start may ask "
                   "to sign in again");
    }
  }

  TokenStore store;
  // Held while the keychain is read or written: one exchange at a time.
  std::mutex keychain;
  std::mutex lock;
  // The newest write not made yet: a token to save, or none to clear.
  std::optional<std::optional<std::string>> wanted;
  // A worker has been asked to make it.
  bool posted = false;
  // The last save was refused and said so; guarded by `keychain`.
  bool saveFailing = false;
};

TokenKeeper::TokenKeeper(Executor& executor_, TokenStore store)
    : executor(executor_), state(std::make_shared<State>(std::move(store))) {}

TokenKeeper::~TokenKeeper() {
  // The pool may be gone already, and the task it was given with it.
  std::lock_guard writing(state->keychain);
  state->writeWanted();
}

void TokenKeeper::save(std::string token) { want(std::move(token)); }

void TokenKeeper::clear() { want(std::nullopt); }

void TokenKeeper::want(std::optional<std::string> token) {
  {
    std::lock_guard guard(state->lock);
    state->wanted = std::move(token);
    if (std::exchange(state->posted, true)) return;
  }
  executor.post([state = state] {
    std::lock_guard writing(state->keychain);
    {
      std::lock_guard guard(state->lock);
      state->posted = false;
    }
    state->writeWanted();
  });
}

std::function<std::optional<std::string>()> TokenKeeper::reader() const {
  return [state = state] {
    std::lock_guard reading(state->keychain);
    state->writeWanted();
    return state->store.load();
  };
}

bool TokenKeeper::settled() const {
  {
    std::lock_guard guard(state->lock);
    if (state->wanted || state->posted) return false;
  }
  std::unique_lock writing(state->keychain, std::try_to_lock);
  return writing.owns_lock();
}

}  // namespace talvoro::auth
