// The user's sign-in session: restored at start from the keychain, made by
// an e-mailed link or code, kept fresh with one shared refresh, ended by
// signing out. Every operation runs on the GUI thread; the network is reached
// from the executor's workers, the keychain from a sequence of its own.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auth/loopback_server.h"
#include "auth/session_access.h"
#include "auth/supabase_auth.h"
#include "auth/token_keeper.h"
#include "auth/token_store.h"
#include "base/sequence_checker.h"
#include "base/cancel.h"
#include "base/executor.h"
#include "base/signal.h"

namespace talvoro::auth {

class AuthManager final : public SessionAccess {
 public:
  using DoneCallback = std::function<void(Result<Unit>)>;

  // What tests put in place of the real services.
  struct Services {
    http::Client* client = nullptr;                 // null: the process-wide client
    std::shared_ptr<platform::Keychain> keychain;  // null: the Secret Service
    SystemClock clock;                             // empty: the system clock
    int callbackWaitSeconds = 900;                 // how long a link's browser callback is awaited
  };

  AuthManager(Executor& executor, AuthConfig config, std::string service);
  AuthManager(Executor& executor, AuthConfig config, std::string service, Services services);
  ~AuthManager() override;
  AuthManager(AuthManager const&) = delete;
  AuthManager& operator=(AuthManager const&) = delete;

  Signal<AuthState> stateChanged;
  Signal<> linkFailed;

  // Reads the stored session and refreshes it on a worker at once, so that
  // the answer may be there by the time it is wanted; restore() takes it.
  // Does nothing while a read is under way or its answer waits.
  void prepareRestore();
  // Calls `callback` on the GUI thread: true once the stored session is
  // signed in again; false when none is stored, the keychain cannot be read
  // or the refresh fails (a refused one, 400 or 401, also forgets it). Starts
  // the read unless prepareRestore() did; the state is `restoring` until the
  // answer is there. Signing out meanwhile drops the answer and the callback.
  void restore(std::function<void(bool)> callback);
  void sendMagicLink(std::string email, DoneCallback callback);
  void verifyCode(std::string code, DoneCallback callback);
  void cancelSignIn();
  void signOut();
  void accessToken(TokenCallback callback, std::chrono::seconds minimumValidity) override;

  AuthState state() const override { return currentState; }
  std::shared_ptr<void> watch(std::function<void(AuthState)> changed) override;
  Session const& session() const { return current; }
  // The callback server of the link in progress; null when none runs.
  std::shared_ptr<LoopbackServer> const& listener() const { return server; }
  // Whether the keychain holds what the session last asked it to. Read by tests.
  bool keychainSettled() const { return tokens.settled(); }

 private:
  // A stored session refreshed, nothing stored, or why it could not be.
  using Restored = Result<std::optional<Session>>;

  void setState(AuthState next);
  void adopt(Session session);
  // Takes the stored session's answer when it is there; false when not yet.
  bool takeRestoreAnswer();
  void finishRestore(Restored answer);
  void stopListening();
  void waitForCallback();
  void failSignIn(std::string const& message);

  Executor& executor;
  SupabaseAuth authClient;
  TokenKeeper tokens;
  SystemClock clock;
  int callbackWaitSeconds;
  Session current;
  AuthState currentState = AuthState::signedOut;
  std::shared_ptr<LoopbackServer> server;
  std::string pendingEmail;
  std::string pendingVerifier;
  CancelScope signInCancel;
  CancelScope refreshCancel;
  std::vector<TokenCallback> tokenWaiters;
  // The stored session's read under way or answered and not taken yet, and
  // the callback of restore() while the answer is awaited.
  struct RestoreSlot;
  std::shared_ptr<RestoreSlot> restoreSlot;
  std::function<void(bool)> restoreCallback;
  // Every operation runs on the GUI thread.
  TALVORO_SEQUENCE_CHECKER(sequence);
};

}  // namespace talvoro::auth
