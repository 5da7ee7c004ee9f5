#include "auth/token_keeper.h"

#include <cassert>
#include <future>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

namespace talvoro::auth {

// The newest write asked for and not made yet, on its way from the GUI
// thread to the sequence.
struct TokenKeeper::Pending {
  std::mutex lock;
  // A token to save, or none to clear.
  std::optional<std::optional<std::string>> wanted;
  // A write has been posted to the sequence and has not begun.
  bool posted = false;
  // The sequence is making a write.
  bool writing = false;

  bool settled() {
    std::lock_guard guard(lock);
    return !wanted && !posted && !writing;
  }
};

// The keychain itself: made, used and destroyed on the sequence only.
struct TokenKeeper::Keychain {
  explicit Keychain(TokenStore store_) : store(std::move(store_)) {}

  // Makes the write still waiting, if any. `posted` is the write's own task,
  // not a read or the last one made before the keeper goes.
  void writeWanted(Pending& pending, bool posted) {
    std::optional<std::optional<std::string>> next;
    {
      std::lock_guard guard(pending.lock);
      if (posted) pending.posted = false;
      next = std::exchange(pending.wanted, std::nullopt);
      if (!next) return;
      pending.writing = true;
    }
    struct Made {
      Pending& pending;
      ~Made() {
        std::lock_guard guard(pending.lock);
        pending.writing = false;
      }
    } made{pending};
    write(*next);
  }

  void write(std::optional<std::string> const& token) {
    if (!token) {
      store.clear();
      return;
    }
    if (store.save(*token)) {
      saveFailing = false;
    } else if (!std::exchange(saveFailing, true)) {
      // Told once until a save works again: a locked keychain refuses every
      // refresh of the session alike. The token itself is never logged.
      spdlog::warn("auth: the keychain refused the session; the one kept before stays, and a later start may ask "
                   "to sign in again");
    }
  }

  TokenStore store;
  // The last save was refused and said so.
  bool saveFailing = false;
};

TokenKeeper::TokenKeeper(TokenStore store)
    : pending(std::make_shared<Pending>()),
      keychain(std::make_shared<SequenceBound<Keychain>>(std::string("keychain"), std::move(store))) {}

TokenKeeper::~TokenKeeper() {
  if (pending->settled()) return;
  // The program may end as soon as this returns, and the sequence with it.
  auto done = std::make_shared<std::promise<void>>();
  auto made = done->get_future();
  keychain->post([pending = pending, done](Keychain& k) {
    k.writeWanted(*pending, false);
    done->set_value();
  });
  made.wait();
}

void TokenKeeper::save(std::string token) { want(std::move(token)); }

void TokenKeeper::clear() { want(std::nullopt); }

void TokenKeeper::want(std::optional<std::string> token) {
  {
    std::lock_guard guard(pending->lock);
    pending->wanted = std::move(token);
    if (std::exchange(pending->posted, true)) return;
  }
  keychain->post([pending = pending](Keychain& k) { k.writeWanted(*pending, true); });
}

std::function<std::optional<std::string>()> TokenKeeper::reader() const {
  return [keychain = keychain, pending = pending] {
    assert(!keychain->where().runsHere() && "the sequence would wait for itself");
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto stored = answer->get_future();
    keychain->post([pending, answer](Keychain& k) {
      try {
        k.writeWanted(*pending, false);
        answer->set_value(k.store.load());
      } catch (...) {
        answer->set_exception(std::current_exception());
      }
    });
    return stored.get();
  };
}

bool TokenKeeper::settled() const { return pending->settled(); }

}  // namespace talvoro::auth
