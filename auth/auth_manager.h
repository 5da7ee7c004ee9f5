// The user's sign-in session: restored at start from the keychain, made by
// an e-mailed link or code, kept fresh with one shared refresh, ended by
// signing out. Every operation runs on the GUI thread; network work runs on
// the executor's workers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "auth/loopback_server.h"
#include "auth/session_access.h"
#include "auth/supabase_auth.h"
#include "auth/token_store.h"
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

 private:
  void setState(AuthState next);
  void adopt(Session session);
  void stopListening();
  void waitForCallback();
  void failSignIn(std::string const& message);

  Executor& executor;
  SupabaseAuth authClient;
  TokenStore tokenStore;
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
};

}  // namespace talvoro::auth
