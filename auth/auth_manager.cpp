/*
 * Holds the current session and moves it between signed out, restoring, awaiting a link and signed
 * in. Restoring, mailing a link, checking a code and refreshing run their network calls on the
 * executor with copies of what they need; the replies change the manager's state, and every
 * session gained passes through adopt(). signInCancel covers link and code work, refreshCancel
 * covers restore and refresh, so either group can be dropped without the other. signOut() drops
 * both and answers the token waiters itself.
 */
#include "auth/auth_manager.h"

#include <exception>
#include <mutex>
#include <utility>

#include <spdlog/spdlog.h>

#include "auth/pkce.h"
#include "platform/http/http.h"

namespace talvoro::auth {
namespace {

using Clock = std::chrono::system_clock;

Error signedOutError() { return Error{401, "signed_out", "You're signed out", ""}; }

// With neither a client nor a clock given, SupabaseAuth picks its own. Giving just one fills in
// the other here: a clock alone is paired with http::defaultClient().
SupabaseAuth makeClient(AuthConfig config, AuthManager::Services const& services) {
  if (!services.client && !services.clock) return SupabaseAuth(std::move(config));
  http::Client& client = services.client ? *services.client : http::defaultClient();
  SystemClock clock = services.clock ? services.clock : SystemClock([] { return Clock::now(); });
  return SupabaseAuth(std::move(config), client, std::move(clock));
}

}  // namespace

AuthManager::AuthManager(Executor& executor_, AuthConfig config, std::string service)
    : AuthManager(executor_, std::move(config), std::move(service), Services{}) {}

// An injected clock reaches both the auth client and accessToken()'s expiry check, so the two
// agree on the time.
AuthManager::AuthManager(Executor& executor_, AuthConfig config, std::string service, Services services)
    : executor(executor_),
      authClient(makeClient(std::move(config), services)),
      tokens(TokenStore(std::move(service), services.keychain ? services.keychain : platform::secretServiceKeychain())),
      clock(services.clock ? services.clock : SystemClock([] { return Clock::now(); })),
      callbackWaitSeconds(services.callbackWaitSeconds) {}

AuthManager::~AuthManager() {
  // The scopes drop the completions still owed to this manager.
  if (server) {
    server->stop();
    server.reset();
  }
}

// Setting the state it already has emits nothing, so a refresh while signed in stays silent. The
// new state is stored before the signal, so a listener that reads state() sees it.
void AuthManager::setState(AuthState next) {
  if (next == currentState) return;
  currentState = next;
  stateChanged.emit(next);
}

// Where the worker leaves the stored session's answer: the GUI thread takes
// it from here as soon as it is there, also before the reply has run.
struct AuthManager::RestoreSlot {
  std::mutex lock;
  // Three cases are nested here: an empty outer optional means no answer yet, an error means the
  // restore failed, and an empty inner optional means no session was stored.
  std::optional<Restored> answer;
};

void AuthManager::prepareRestore() {
  if (restoreSlot) return;
  auto slot = std::make_shared<RestoreSlot>();
  restoreSlot = slot;
  // The keychain is another program's (the Secret Service over the session
  // bus): the GUI thread never waits for it.
  executor.run(
      refreshCancel.token(),
      [load = tokens.reader(), auth = authClient, slot]() -> Result<Unit> {
        // The inner lambda catches TRY's early return, so a failed refresh becomes the answer in
        // the slot instead of ending the task before the slot is filled.
        Restored answer = [&]() -> Restored {
          auto stored = load();
          if (!stored) return std::optional<Session>();
          return std::optional<Session>(TRY(auth.refresh(*stored)));
        }();
        std::lock_guard guard(slot->lock);
        slot->answer = std::move(answer);
        return Unit{};
      },
      [this, slot](Result<Unit> done) {
        // The task itself returns only Unit, so an error here means it did not finish normally.
        // Storing that error keeps restore() from waiting forever; an answer already in the slot
        // is kept.
        if (!done.ok()) {
          std::lock_guard guard(slot->lock);
          if (!slot->answer) slot->answer = Restored(std::move(done).error());
        }
        // Nobody asks yet, or the answer was taken already.
        if (slot == restoreSlot && restoreCallback) takeRestoreAnswer();
      });
}

void AuthManager::restore(std::function<void(bool)> callback) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // A set restoreCallback is what tells the worker's reply that somebody waits, so an empty
  // callback is replaced by one that does nothing.
  restoreCallback = callback ? std::move(callback) : [](bool) {};
  // An answer is taken at once only from a read started before: one started
  // here always passes through `restoring`, however fast it answers.
  bool const prepared = restoreSlot != nullptr;
  prepareRestore();
  if (prepared && takeRestoreAnswer()) return;
  setState(AuthState::restoring);
}

// Needs a restoreSlot. The lock is released before finishRestore(), which runs the caller's
// callback.
bool AuthManager::takeRestoreAnswer() {
  std::optional<Restored> answer;
  {
    std::lock_guard guard(restoreSlot->lock);
    answer = std::exchange(restoreSlot->answer, std::nullopt);
  }
  if (!answer) return false;
  // Emptied before the callback runs, so that the callback may start a new read. A reply still to
  // come for this slot then no longer matches restoreSlot and takes nothing.
  restoreSlot.reset();
  finishRestore(std::move(*answer));
  return true;
}

void AuthManager::finishRestore(Restored answer) {
  auto callback = std::exchange(restoreCallback, {});
  if (answer.ok() && answer.value()) {
    adopt(std::move(*answer.value()));
    if (callback) callback(true);
    return;
  }
  if (!answer.ok()) {
    auto const& error = answer.error();
    spdlog::warn("auth: restore failed ({} {})", error.status, error.code);
    // Only a refusal forgets the stored token. A 503, say, also ends signed out with false, but
    // the token stays for the next restore.
    if (error.status == 400 || error.status == 401) tokens.clear();
  }
  setState(AuthState::signedOut);
  if (callback) callback(false);
}

void AuthManager::sendMagicLink(std::string email, DoneCallback callback) {
  TALVORO_CHECK_SEQUENCE(sequence);
  signInCancel.renew();
  stopListening();

  PkcePair pair;
  std::shared_ptr<LoopbackServer> candidate;
  try {
    pair = makePkcePair();
    candidate = std::make_shared<LoopbackServer>();  // draws its nonce
  } catch (std::exception const& e) {
    // Without a secure random source no link can be bound to this program.
    signInCancel.cancel();
    if (callback) callback(Error{0, "random", std::string("Couldn't make a sign-in key: ") + e.what(), ""});
    return;
  }

  // Without a listening server the redirect stays empty and the mail is still requested; the user
  // can then finish with verifyCode().
  if (candidate->start()) server = std::move(candidate);

  pendingEmail = email;
  pendingVerifier = pair.verifier;
  std::string redirect = server ? server->redirectUrl() : std::string();

  executor.run(
      signInCancel.token(),
      [auth = authClient, email = std::move(email), redirect = std::move(redirect),
       challenge = std::move(pair.challenge)] { return auth.sendMagicLink(email, redirect, challenge); },
      [this, callback = std::move(callback)](Result<Unit> result) {
        if (result.ok()) {
          setState(AuthState::awaitingLink);
          if (callback) callback(std::move(result));
          // Tested after the callback, because a callback that cancels the sign-in has already
          // emptied `server`.
          if (server) waitForCallback();
          return;
        }
        signInCancel.cancel();
        stopListening();
        // An earlier link may have left the state waiting; a user who is signed in stays so.
        if (currentState == AuthState::awaitingLink) setState(AuthState::signedOut);
        if (callback) callback(std::move(result));
      });
}

void AuthManager::waitForCallback() {
  executor.run(
      signInCancel.token(),
      [listening = server, seconds = callbackWaitSeconds] {
        return Result<std::optional<CallbackResult>>(listening->wait(seconds));
      },
      [this](Result<std::optional<CallbackResult>> waited) {
        if (!waited) {
          failSignIn(waited.error().code);
          return;
        }
        auto const& arrived = waited.value();
        // Nothing arrived: the state is left alone, so a typed code can still finish the sign-in.
        if (!arrived) return;
        if (!arrived->error.empty()) {
          failSignIn(arrived->error + " " + arrived->errorDescription);
          return;
        }
        auto work = [auth = authClient, result = *arrived, verifier = pendingVerifier] {
          if (!result.code.empty()) return auth.exchangeCode(result.code, verifier);
          return auth.sessionFromTokens(result.accessToken, result.refreshToken, result.expiresIn);
        };
        executor.run(signInCancel.token(), std::move(work), [this](Result<Session> session) {
          if (session.ok()) {
            adopt(std::move(session).value());
            return;
          }
          failSignIn(std::to_string(session.error().status) + " " + session.error().code);
        });
      });
}

// Leaves the state and signInCancel as they are, so the code from the same mail can still be
// checked.
void AuthManager::failSignIn(std::string const& message) {
  spdlog::warn("auth: the link didn't sign in ({})", message);
  stopListening();
  linkFailed.emit();
}

void AuthManager::verifyCode(std::string code, DoneCallback callback) {
  TALVORO_CHECK_SEQUENCE(sequence);
  // A code typed after a cancelled or failed link request is still checked
  // and answered; a later cancel still drops it.
  if (signInCancel.cancelled()) signInCancel.renew();
  // Checks against the address of the latest link request. A wrong code leaves the listener
  // running, so the link still works. `callback` must be set, as it is called untested.
  executor.run(signInCancel.token(),
               [auth = authClient, email = pendingEmail, code = std::move(code)] {
                 return auth.verifyEmailCode(email, code);
               },
               [this, callback = std::move(callback)](Result<Session> result) {
                 if (!result.ok()) {
                   callback(std::move(result).error());
                   return;
                 }
                 // The code finished this sign-in: a link request still under
                 // way must not take the signed-in state back to waiting.
                 signInCancel.cancel();
                 adopt(std::move(result).value());
                 callback(Unit{});
               });
}

// Fields the answer left empty are taken from the current session. The state changes last, so
// listeners already find the new session in place.
void AuthManager::adopt(Session session) {
  if (session.userId.empty()) session.userId = current.userId;
  if (session.email.empty()) session.email = current.email;
  current = std::move(session);
  if (!current.refreshToken.empty()) tokens.save(current.refreshToken);
  stopListening();
  setState(AuthState::signedIn);
}

// The waiting is interrupted at once, while stop() goes to the executor so that the GUI thread
// doesn't wait for it.
void AuthManager::stopListening() {
  if (!server) return;
  server->interrupt();
  auto stopping = std::move(server);
  server.reset();
  executor.post([stopping] { stopping->stop(); });
}

void AuthManager::cancelSignIn() {
  TALVORO_CHECK_SEQUENCE(sequence);
  signInCancel.cancel();
  stopListening();
  if (currentState == AuthState::awaitingLink) setState(AuthState::signedOut);
}

std::shared_ptr<void> AuthManager::watch(std::function<void(AuthState)> changed) {
  TALVORO_CHECK_SEQUENCE(sequence);
  return std::make_shared<Signal<AuthState>::Connection>(stateChanged.connect(std::move(changed)));
}

void AuthManager::signOut() {
  TALVORO_CHECK_SEQUENCE(sequence);
  signInCancel.cancel();
  stopListening();
  if (currentState == AuthState::awaitingLink) setState(AuthState::signedOut);
  refreshCancel.renew();
  // A restore under way answers nobody now.
  restoreSlot.reset();
  restoreCallback = nullptr;
  // Renewing refreshCancel dropped the reply that would have answered these callers, so they are
  // answered here.
  auto waiters = std::exchange(tokenWaiters, {});
  for (auto& waiter : waiters) waiter(signedOutError());
  if (!current.accessToken.empty()) {
    executor.post([auth = authClient, token = current.accessToken] {
      try {
        (void)auth.signOut(token);
      } catch (...) {
        // The server's side of signing out is best effort.
      }
    });
  }
  tokens.clear();
  current = Session{};
  setState(AuthState::signedOut);
}

void AuthManager::accessToken(TokenCallback callback, std::chrono::seconds minimumValidity) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (current.accessToken.empty()) {
    callback(signedOutError());
    return;
  }
  // With a minimum of 60 s and expiry at 12:05:00, a call at 12:03:59 gets the current token; one
  // at 12:04:00 is no longer below the limit and refreshes.
  if (clock() + minimumValidity < current.expiresAt) {
    callback(current.accessToken);
    return;
  }
  tokenWaiters.push_back(std::move(callback));
  // The first waiter starts the refresh and later ones join it: three calls in a row cost one
  // request.
  if (tokenWaiters.size() > 1) return;
  executor.run(
      refreshCancel.token(),
      [auth = authClient, token = current.refreshToken] { return auth.refresh(token); },
      [this](Result<Session> result) {
        // Taken out first, so a waiter that asks again starts a new refresh instead of growing the
        // list being walked.
        auto waiters = std::exchange(tokenWaiters, {});
        if (result.ok()) {
          adopt(std::move(result).value());
          for (auto& waiter : waiters) waiter(current.accessToken);
          return;
        }
        Error const error = std::move(result).error();
        // signOut() finds no waiters left, so each gets this error just once. After other errors
        // the session stays and the next call tries again.
        if (error.status == 400 || error.status == 401) signOut();
        for (auto& waiter : waiters) waiter(error);
      });
}

}  // namespace talvoro::auth
