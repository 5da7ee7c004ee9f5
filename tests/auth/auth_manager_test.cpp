/*
 * Drives the session manager through sign-in, restore, refresh and sign-out against a scripted
 * HTTP client, an in-memory keychain and a clock that stands still. Requests are made on the
 * executor's workers; what they bring back is queued and takes effect when the test thread drains
 * the queue, so a check made before a drain sees just what the manager did inside the call.
 * Service can hold answers back, which lets a test act while a request is under way. The link
 * tests add a real callback server on the loopback address and play the browser that comes back to
 * it.
 */
#include "auth/auth_manager.h"

#include <dlfcn.h>
#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/auth/loopback_port_lock.h"
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "auth/pkce.h"
#include "platform/http/fake_client.h"
#include "tests/auth/gated_keychain.h"
#include "tests/auth/keychain_settled.h"
#include "tests/support/captured_log.h"
#include "tests/support/ui_queue.h"

// The system's random source, failing on request for draws of one size: the
// callback server's nonce is the only 24-byte draw of a sign-in.
std::atomic<std::size_t> failRandomOfSize{0};

// Defined in the test program, this takes the place of the C library's function for calls bound by
// name. A draw of the armed size fails; other sizes go on to the real source.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int flags) {
  if (length == failRandomOfSize.load()) {
    // A caller reads the reason from errno, so it has to be set along with the -1. EIO is used,
    // not EINTR, on which callers commonly just try again.
    errno = EIO;
    return -1;
  }
  using Real = ssize_t (*)(void*, size_t, unsigned int);
  // RTLD_NEXT skips this definition and finds the following one; looking the name up from the
  // start could find this function again and recurse. The static is initialised once, even with
  // several threads drawing.
  static Real const real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getrandom"));
  return real(buffer, length, flags);
}

namespace talvoro::auth {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Nothing moves this time on, so lifetimes compare exactly: a token issued for 61 seconds still
// has 61 left however slowly the test runs.
constexpr std::int64_t kNow = 1'800'000'000;

http::Response answer(int status, std::string body) {
  return http::Response{status, {}, std::move(body), "", http::Failure::none, ""};
}
// No HTTP answer at all: status 0 and a connect failure, where a refusal such as 401 is an answer
// with Failure::none. The manager must treat the two differently.
http::Response offline() { return http::Response{0, {}, "", "", http::Failure::connect, "Couldn't connect"}; }

// Pass withUser as false for an answer that carries tokens but no user, to check that the known
// user is kept.
std::string tokens(std::string const& access, std::string const& refresh, int expiresIn = 3600,
                   bool withUser = true) {
  json body = {{"access_token", access}, {"refresh_token", refresh}, {"expires_in", expiresIn}};
  if (withUser) body["user"] = {{"id", "u1"}, {"email", "a@b.c"}};
  return body.dump();
}

// Matches anywhere in the URL, so `p` may be a piece of the path such as "/logout" or of the query
// such as "grant_type=refresh_token".
bool path(http::Request const& r, std::string const& p) { return r.url.find(p) != std::string::npos; }

// A scripted auth service; answers can be held back until released.
class Service {
 public:
  using Handler = std::function<http::Response(http::Request const&)>;
  explicit Service(http::FakeClient& fake) {
    fake.answerWith([this](http::Request const& r) {
      std::unique_lock guard(lock);
      // Counted and announced before the wait, so waitForHeld can see a request that is stopped
      // here.
      ++pending;
      changed.notify_all();
      changed.wait(guard, [&] { return !holding; });
      --pending;
      // Taken after the wait, so a held request gets the handler that is set at its release. It is
      // copied and then run without the lock, because a handler may block: one test's link request
      // waits inside its handler while the code check has to get through.
      Handler h = handler;
      guard.unlock();
      return h ? h(r) : answer(200, "{}");
    });
  }
  void on(Handler h) {
    std::lock_guard guard(lock);
    handler = std::move(h);
  }
  void hold() {
    std::lock_guard guard(lock);
    holding = true;
  }
  void release() {
    std::lock_guard guard(lock);
    holding = false;
    changed.notify_all();
  }
  // Counts the requests held at this moment, not those made so far. The wait ends after 10 seconds
  // in any case, and the test's own checks then decide.
  void waitForHeld(int count) {
    std::unique_lock guard(lock);
    changed.wait_for(guard, 10s, [&] { return pending >= count; });
  }

 private:
  // Guards the handler, the flag and the count below. The one condition variable serves both
  // directions, held requests and waiting tests, so its notifications go to all waiters.
  std::mutex lock;
  std::condition_variable changed;
  Handler handler;
  bool holding = false;
  int pending = 0;
};

class AuthManagerTest : public ::testing::Test {
 protected:
  AuthManagerTest() { makeManager(keychain); }

  // Also called by a test to swap in another keychain. The state recorder is connected to the new
  // manager each time, since the signal belongs to the manager. The last service value is how many
  // seconds the manager waits for a link's callback, kept short for the test that sits it out.
  void makeManager(std::shared_ptr<platform::Keychain> store) {
    manager = std::make_unique<AuthManager>(
        executor, AuthConfig{"http://auth.test", "key"}, "Talvoro Test",
        AuthManager::Services{&fake, std::move(store),
                              [this] { return Clock::time_point(std::chrono::seconds(now.load())); }, 2});
    states = manager->stateChanged.connect([this](AuthState s) { seen.push_back(s); });
  }
  ~AuthManagerTest() override {
    // A test may end with requests still held. They are let go first, or a worker would still be
    // waiting inside the service while the fixture is torn down.
    service.release();
    // The manager goes before the members do: `seen` is declared after it and would be destroyed
    // first, while the state recorder writes to it.
    manager.reset();
  }

  // Signs in by code with a token that expires `seconds` from now.
  void signInWith(int seconds) {
    // Answers whatever is asked with the same tokens, so afterwards the session holds "at0" and
    // the keychain "rt0".
    service.on([=](http::Request const&) { return answer(200, tokens("at0", "rt0", seconds)); });
    bool done = false;
    manager->verifyCode("123456", [&](Result<Unit> r) { done = r.ok(); });
    ASSERT_TRUE(queue.drainUntil([&] { return done; }));
    // Drops the signedIn just recorded; tests that start from here see only later changes.
    seen.clear();
  }

  std::size_t requestsTo(std::string const& p) {
    std::size_t n = 0;
    for (auto const& r : fake.requests()) n += path(r, p);
    return n;
  }

  void settle() { EXPECT_TRUE(testing::keychainSettled(*manager, queue)); }
  std::optional<std::string> stored() {
    // The manager writes to the keychain apart from its answers, so a look without settling first
    // could see the old token.
    settle();
    return keychain->find("Talvoro Test", "refresh_token");
  }

  // Members are destroyed in reverse order, so the executor goes before the keychain, service,
  // client and queue that its jobs use. Keep it below them.
  std::atomic<std::int64_t> now{kNow};
  testing::UiQueue queue;
  http::FakeClient fake;
  Service service{fake};
  std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
  Executor executor{queue.poster(), 3};
  std::unique_ptr<AuthManager> manager;
  std::vector<AuthState> seen;
  Signal<AuthState>::Connection states;
};

// With no token there is nothing to send, yet the caller still gets an answer and the state still
// passes through restoring.
TEST_F(AuthManagerTest, RestoreWithoutStoredTokenSignsOutWithoutARequest) {
  std::optional<bool> restored;
  manager->restore([&](bool r) { restored = r; });
  ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored, false);
  EXPECT_EQ(seen, (std::vector<AuthState>{AuthState::restoring, AuthState::signedOut}));
  EXPECT_TRUE(fake.requests().empty());
}

// Only a refusal of the token (400 or 401 with invalid_grant) empties the keychain. Being offline,
// a 503 or an unreadable 200 says nothing about the token, so "rt1" stays for a later try,
// although the user is signed out for now. Success replaces it with "rt2".
TEST_F(AuthManagerTest, RestoreOutcomes) {
  struct Case {
    http::Response response;
    bool restored;
    std::optional<std::string> keychainAfter;
    std::vector<AuthState> states;
  } const cases[] = {
      {answer(200, tokens("at", "rt2")), true, "rt2", {AuthState::restoring, AuthState::signedIn}},
      {answer(401, R"({"error":"invalid_grant"})"), false, std::nullopt,
       {AuthState::restoring, AuthState::signedOut}},
      {answer(400, R"({"error":"invalid_grant"})"), false, std::nullopt,
       {AuthState::restoring, AuthState::signedOut}},
      {offline(), false, "rt1", {AuthState::restoring, AuthState::signedOut}},
      {answer(503, ""), false, "rt1", {AuthState::restoring, AuthState::signedOut}},
      {answer(200, R"({"access_token":["wrong"]})"), false, "rt1", {AuthState::restoring, AuthState::signedOut}},
  };
  for (auto const& c : cases) {
    // The cases share one manager. The last case's session is ended and its keychain removal
    // waited for; otherwise that removal could come late and take the "rt1" added below.
    manager->signOut();
    settle();
    seen.clear();
    keychain->add("Talvoro Test", "refresh_token", "rt1");
    service.on([&](http::Request const&) { return c.response; });
    std::optional<bool> restored;
    manager->restore([&](bool r) { restored = r; });
    ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); })) << c.response.body;
    EXPECT_EQ(restored, c.restored) << c.response.body;
    EXPECT_EQ(stored(), c.keychainAfter) << c.response.body;
    EXPECT_EQ(seen, c.states) << c.response.body;
  }
}

// The keychain is the Secret Service, another program: the GUI thread once
// waited for it at every start before the window could go on.
TEST_F(AuthManagerTest, TheStoredSessionIsReadOnAWorker) {
  auto gated = std::make_shared<testing::GatedKeychain>();
  gated->inner.add("Talvoro Test", "refresh_token", "rt1");
  makeManager(gated);
  service.on([](http::Request const&) { return answer(200, tokens("at", "rt2")); });
  // Shut only now, with the token put in through `inner`, so the first recorded call is the
  // manager's own and it stops at the gate.
  gated->shut();
  std::optional<bool> restored;
  manager->restore([&](bool r) { restored = r; });
  // Reached while the read is still blocked, which shows that restore returned without waiting for
  // the keychain.
  EXPECT_EQ(manager->state(), AuthState::restoring);
  ASSERT_TRUE(gated->waitForCalls(1));
  EXPECT_EQ(gated->made()[0].what, "find");
  EXPECT_NE(gated->made()[0].thread, std::this_thread::get_id()) << "read on the GUI thread";
  gated->openGate();
  ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored, true);
  EXPECT_EQ(seen, (std::vector<AuthState>{AuthState::restoring, AuthState::signedIn}));
  settle();
  // Covers the write of "rt2" as well as the read, which is why the writes are settled first.
  for (auto const& call : gated->made()) EXPECT_NE(call.thread, std::this_thread::get_id()) << call.what;
  EXPECT_EQ(gated->inner.find("Talvoro Test", "refresh_token"), "rt2");
}

// Started before the window is there, the read and the refresh answer while
// nobody asks yet: the answer waits, and the caller that comes gets it at
// once, without a second request.
TEST_F(AuthManagerTest, ARestoreStartedEarlyWaitsForItsCaller) {
  keychain->add("Talvoro Test", "refresh_token", "rt1");
  service.on([](http::Request const&) { return answer(200, tokens("at", "rt2")); });
  manager->prepareRestore();
  // A second call while the first is under way must not start another restore; the single refresh
  // request counted below shows it.
  manager->prepareRestore();
  // Waits until the answer is queued, and the drain then hands it to the manager, so it is there
  // before restore is called.
  ASSERT_TRUE(queue.waitFor(1));
  queue.drain();
  EXPECT_TRUE(seen.empty()) << "nothing is said before the caller asks";
  EXPECT_EQ(manager->state(), AuthState::signedOut);
  std::optional<bool> restored;
  manager->restore([&](bool r) { restored = r; });
  // Nothing was drained since the call, so the callback ran inside restore itself. For the same
  // reason restoring is missing from the states below.
  EXPECT_EQ(restored, true);
  EXPECT_EQ(seen, std::vector<AuthState>{AuthState::signedIn});
  EXPECT_EQ(manager->session().accessToken, "at");
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 1u);
  EXPECT_EQ(stored(), "rt2");
}

// Signing out (or the session refused elsewhere) while the stored session's
// answer waits: the old session must not sign in again afterwards.
TEST_F(AuthManagerTest, SigningOutDropsARestoreAnswerNobodyTookYet) {
  keychain->add("Talvoro Test", "refresh_token", "rt1");
  service.on([](http::Request const&) { return answer(200, tokens("at", "rt2")); });
  manager->prepareRestore();
  ASSERT_TRUE(queue.waitFor(1));
  queue.drain();
  // Must drop two things: the answer kept for a caller and the token in the keychain. If either
  // stayed, the restore below could sign in again.
  manager->signOut();
  std::optional<bool> restored;
  manager->restore([&](bool r) { restored = r; });
  ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored, false);
  EXPECT_EQ(manager->state(), AuthState::signedOut);
  EXPECT_EQ(stored(), std::nullopt);
  // The one request is the early restore's. The second restore found no token and sent nothing.
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 1u);
}

TEST_F(AuthManagerTest, ARestoreAnsweringAfterItsManagerWentIsDropped) {
  keychain->add("Talvoro Test", "refresh_token", "rt1");
  service.on([](http::Request const&) { return answer(200, tokens("at", "rt2")); });
  service.hold();
  bool called = false;
  manager->restore([&](bool) { called = true; });
  service.waitForHeld(1);
  // The request is still held here and released only on the next line, so a destructor that waited
  // for its answer would hang the test.
  manager.reset();
  service.release();
  // Nothing should arrive, so there is no condition to wait for: a predicate that stays false
  // keeps the queue draining for the whole 100 ms, long enough for a wrong answer to show.
  queue.drainUntil([] { return false; }, 100ms);
  EXPECT_FALSE(called);
  EXPECT_EQ(keychain->find("Talvoro Test", "refresh_token"), "rt1");
}

TEST_F(AuthManagerTest, ThreeCallersOfAnExpiringTokenShareOneRefresh) {
  // 30 seconds left is less than the 60 asked for below, so each caller needs a new token. With
  // the service holding the first refresh, the others must join it, and they are answered in the
  // order they asked.
  signInWith(30);
  service.on([](http::Request const&) { return answer(200, tokens("at1", "rt1", 3600, false)); });
  service.hold();
  std::vector<std::string> answers;
  for (int i = 0; i < 3; ++i)
    manager->accessToken([&, i](Result<std::string> r) { answers.push_back(std::to_string(i) + r.value()); }, 60s);
  service.waitForHeld(1);
  service.release();
  ASSERT_TRUE(queue.drainUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers, (std::vector<std::string>{"0at1", "1at1", "2at1"}));
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 1u);
  EXPECT_TRUE(seen.empty()) << "the state stays signed in";
  EXPECT_EQ(manager->session().userId, "u1") << "a refresh without a user keeps the user";
  EXPECT_EQ(manager->session().email, "a@b.c");
  EXPECT_EQ(stored(), "rt1");
}

TEST_F(AuthManagerTest, FreshTokensAreAnsweredAtOnce) {
  struct Case {
    int left;
    // The time left must be more than the time asked for: with 60 asked, 61 left is answered from
    // the session, while exactly 60 left is refreshed.
    bool immediate;
  } const cases[] = {{61, true}, {60, false}, {30, false}, {3600, true}};
  for (auto const& c : cases) {
    signInWith(c.left);
    service.on([](http::Request const&) { return answer(200, tokens("at1", "rt1")); });
    std::optional<std::string> token;
    manager->accessToken([&](Result<std::string> r) { token = r.value(); }, 60s);
    // Checked before any drain, so a token is here only if accessToken called back inside the
    // call.
    EXPECT_EQ(token.has_value(), c.immediate) << c.left;
    ASSERT_TRUE(queue.drainUntil([&] { return token.has_value(); }));
    EXPECT_EQ(*token, c.immediate ? "at0" : "at1") << c.left;
  }
}

TEST_F(AuthManagerTest, OfflineRefreshKeepsTheSessionAndTriesAgainNextTime) {
  signInWith(30);
  service.on([](http::Request const&) { return offline(); });
  std::vector<Error> errors;
  // Both callers ask before the queue is drained, so they share one failed request and its error.
  // The third call below comes after the failure and sends a second one, which makes the count 2.
  for (int i = 0; i < 2; ++i) manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  ASSERT_TRUE(queue.drainUntil([&] { return errors.size() == 2; }));
  EXPECT_EQ(errors[0], (Error{0, "network", "Couldn't connect", ""}));
  EXPECT_EQ(errors[1], errors[0]);
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  EXPECT_EQ(stored(), "rt0");
  manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  ASSERT_TRUE(queue.drainUntil([&] { return errors.size() == 3; }));
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 2u);
}

TEST_F(AuthManagerTest, RefusedRefreshSignsOutAndEmptiesTheKeychain) {
  signInWith(30);
  // Sign-out may send a logout of its own, so that path gets a plain 204 and only the refresh is
  // refused.
  service.on([](http::Request const& r) {
    if (path(r, "/logout")) return answer(204, "");
    return answer(401, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})");
  });
  std::vector<Error> errors;
  for (int i = 0; i < 3; ++i) manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  ASSERT_TRUE(queue.drainUntil([&] { return errors.size() == 3; }));
  for (auto const& e : errors) EXPECT_EQ(e, (Error{401, "invalid_grant", "Invalid Refresh Token", ""}));
  EXPECT_EQ(seen, std::vector<AuthState>{AuthState::signedOut});
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_TRUE(manager->session().accessToken.empty());
  // The other two callers got the first refusal's error; none of them sent the dead token again.
  EXPECT_EQ(requestsTo("grant_type=refresh_token"), 1u);
}

TEST_F(AuthManagerTest, SignOutDuringARefreshAnswersWaitersAndDropsTheLateAnswer) {
  signInWith(30);
  service.on([](http::Request const&) { return answer(200, tokens("late", "late-rt")); });
  service.hold();
  std::vector<Error> errors;
  manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  service.waitForHeld(1);
  manager->signOut();
  // Checked without a drain: signOut itself answers the waiting caller and doesn't leave it to the
  // held request.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], (Error{401, "signed_out", "You're signed out", ""}));
  service.release();
  // The logout is sent from a worker, so its arrival is polled for, about two seconds at most.
  for (int i = 0; i < 1000 && requestsTo("/logout") == 0; ++i) std::this_thread::sleep_for(2ms);
  EXPECT_EQ(requestsTo("/logout"), 1u);
  // Gives the released refresh time to come back. Its "late-rt" must be neither stored nor used to
  // sign in.
  queue.drainUntil([] { return false; }, 50ms);
  EXPECT_EQ(manager->state(), AuthState::signedOut);
  EXPECT_EQ(stored(), std::nullopt);
  EXPECT_EQ(seen, std::vector<AuthState>{AuthState::signedOut});
}

TEST_F(AuthManagerTest, TokensAreRefusedWhileRestoringAndSignedOut) {
  std::vector<Error> errors;
  manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  keychain->add("Talvoro Test", "refresh_token", "rt");
  // Keeps the restore unanswered, so the state is surely still restoring for the second call. The
  // fixture's destructor lets the request go.
  service.hold();
  manager->restore([](bool) {});
  EXPECT_EQ(manager->state(), AuthState::restoring);
  manager->accessToken([&](Result<std::string> r) { errors.push_back(r.error()); }, 60s);
  ASSERT_EQ(errors.size(), 2u);
  for (auto const& e : errors) EXPECT_EQ(e.code, "signed_out");
}

// The token can be there without a session, for instance before any restore. It must still be
// removed, but no state change is announced and there is no access token to log out with.
TEST_F(AuthManagerTest, SignOutWhenSignedOutOnlyClearsTheKeychain) {
  keychain->add("Talvoro Test", "refresh_token", "rt");
  manager->signOut();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(stored(), std::nullopt);
  executor.post([] {});
  EXPECT_TRUE(fake.requests().empty());
}

// A failed check must call back with an error and leave the state alone. The success stands last,
// so the single signedIn recorded at the end proves that the three failures announced nothing.
TEST_F(AuthManagerTest, CodeChecksAlwaysAnswer) {
  struct Case {
    http::Response response;
    std::string code;  // empty: success
  } const cases[] = {
      {answer(200, R"({"access_token":{"not":"a string"}})"), "parse"},
      {answer(403, R"({"error_code":"otp_expired","msg":"Token has expired or is invalid"})"), "otp_expired"},
      {offline(), "network"},
      {answer(200, tokens("at", "rt")), ""},
  };
  for (auto const& c : cases) {
    service.on([&](http::Request const&) { return c.response; });
    manager->cancelSignIn();  // a cancelled sign-in still lets the code be checked
    std::optional<Result<Unit>> result;
    manager->verifyCode("123456", [&](Result<Unit> r) { result = std::move(r); });
    ASSERT_TRUE(queue.drainUntil([&] { return result.has_value(); })) << c.code;
    EXPECT_EQ(result->ok(), c.code.empty());
    if (!c.code.empty()) {
      EXPECT_EQ(result->error().code, c.code);
    }
  }
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  EXPECT_EQ(seen, std::vector<AuthState>{AuthState::signedIn});
}

TEST_F(AuthManagerTest, ALinkAnsweredAfterTheCodeSignedInIsDropped) {
  // The link request answers only once the code has signed in.
  std::promise<void> codeDone;
  // Shared because the handler is kept in a std::function and copied for each request, which needs
  // a copyable capture; a plain future isn't one.
  std::shared_future<void> const linkMayAnswer = codeDone.get_future().share();
  service.on([linkMayAnswer](http::Request const& r) {
    if (path(r, "/verify")) return answer(200, tokens("at", "rt"));
    linkMayAnswer.wait();
    return answer(200, "{}");
  });
  std::optional<Result<Unit>> sent, checked;
  manager->sendMagicLink("a@b.c", [&](Result<Unit> r) { sent = std::move(r); });
  manager->verifyCode("123456", [&](Result<Unit> r) { checked = std::move(r); });
  ASSERT_TRUE(queue.drainUntil([&] { return checked.has_value(); }));
  EXPECT_TRUE(checked->ok());
  codeDone.set_value();
  // The link's late answer is dropped: still signed in, nobody told.
  queue.drainUntil([] { return false; }, 300ms);
  EXPECT_FALSE(sent.has_value());
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  EXPECT_EQ(seen, std::vector<AuthState>{AuthState::signedIn});
  // Signing in by code also ends the callback server, as no link is awaited any more.
  EXPECT_EQ(manager->listener(), nullptr);
}

// A failing draw of the callback server's nonce once escaped sendMagicLink
// as an exception. No key or nonce is ever made without the system's random
// source: the process ends instead of going on with a guessable one.
TEST_F(AuthManagerTest, FailingNonceDrawEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "fast");  // a re-run child would wait for the port lock held here
  // The block runs in a forked child, so the armed size stays there and later tests in this
  // process draw random bytes as usual.
  EXPECT_DEATH(
      {
        failRandomOfSize = 24;
        manager->sendMagicLink("a@b.c", [](Result<Unit>) {});
      },
      "");
  EXPECT_TRUE(fake.requests().empty());
}

// The tests below run a real callback server on the fixed port range.
class AuthManagerLinkTest : public AuthManagerTest {
 protected:
  // Requests a link and answers the link request; returns the challenge sent.
  json requestLink(std::string const& email) {
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink(email, [&](Result<Unit> r) { sent = std::move(r); });
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and can't be used in
    // a function that returns one.
    EXPECT_TRUE(queue.drainUntil([&] { return sent.has_value(); }));
    EXPECT_TRUE(sent && sent->ok());
    // The client keeps earlier requests too, so the loop runs to the end and the latest link
    // request wins.
    for (auto const& r : fake.requests())
      if (path(r, "/otp")) last = json::parse(*r.body), lastUrl = r.url;
    return last;
  }
  // The browser sent back to the address the link was asked for, with
  // `params` added to its query as the hosted auth does.
  httplib::Result browse(std::string const& params) {
    // Valid only while a link is awaited, as listener() is null otherwise. The address already has
    // a query with the state, hence the "&": "/talvoro/callback?state=S" becomes
    // "/talvoro/callback?state=S&code=c". The client is given the path alone, so scheme, host and
    // port are cut off.
    std::string const url = manager->listener()->redirectUrl();
    httplib::Client web("127.0.0.1", manager->listener()->boundPort());
    return web.Get(url.substr(url.find("/talvoro/callback")) + "&" + params);
  }
  json last;
  std::string lastUrl;
};

TEST_F(AuthManagerLinkTest, LinkWithCodeSignsInWithTheMatchingVerifier) {
  service.on([](http::Request const& r) {
    if (path(r, "/token")) return answer(200, tokens("at", "rt"));
    return answer(200, "{}");
  });
  auto const link = requestLink("a@b.c");
  ASSERT_TRUE(manager->listener());
  // The callback address is percent-encoded whole, its "?state=" included as "%3Fstate%3D". Left
  // plain, its query characters could be read as part of the request's own query.
  EXPECT_EQ(lastUrl, "http://auth.test/auth/v1/otp?redirect_to=http%3A%2F%2F127.0.0.1%3A" +
                         std::to_string(manager->listener()->boundPort()) + "%2Ftalvoro%2Fcallback%3Fstate%3D" +
                         manager->listener()->currentStateToken());
  EXPECT_EQ(manager->state(), AuthState::awaitingLink);
  // The browser gets its page while the sign-in is still open; the state changes once the queue is
  // drained.
  ASSERT_EQ(browse("code=the-code")->status, 200);
  ASSERT_TRUE(queue.drainUntil([&] { return manager->state() == AuthState::signedIn; }));
  json exchange;
  for (auto const& r : fake.requests())
    if (path(r, "grant_type=pkce")) exchange = json::parse(*r.body);
  EXPECT_EQ(exchange["auth_code"], "the-code");
  // PKCE ties the two requests together: hashing the verifier sent with the exchange must give the
  // challenge sent with the link request.
  EXPECT_EQ(challengeFor(exchange["code_verifier"].get<std::string>()), link["code_challenge"]);
  EXPECT_EQ(stored(), "rt");
  EXPECT_EQ(manager->listener(), nullptr);
  EXPECT_EQ(seen, (std::vector<AuthState>{AuthState::awaitingLink, AuthState::signedIn}));
}

// A link can fail in the callback itself, by a refused exchange, or by an exchange answer of the
// wrong shape: "[]" is valid JSON but holds no tokens, so it is logged as "200 parse". Each time
// the server stops, but the state stays awaitingLink, because the code from the same e-mail may
// still be typed in.
TEST_F(AuthManagerLinkTest, FailedLinksKeepWaitingForTheCode) {
  struct Case {
    std::string query;
    std::function<http::Response(http::Request const&)> service;
    std::string logged;
  } const cases[] = {
      {"error=access_denied&error_description=Email%20link%20is%20invalid", nullptr,
       "auth: the link didn't sign in (access_denied Email link is invalid)"},
      {"code=c", [](http::Request const& r) { return path(r, "/token") ? answer(400, R"({"error":"flow_state_not_found"})") : answer(200, "{}"); },
       "auth: the link didn't sign in (400 flow_state_not_found)"},
      {"code=c", [](http::Request const& r) { return path(r, "/token") ? answer(200, "[]") : answer(200, "{}"); },
       "auth: the link didn't sign in (200 parse)"},
  };
  for (auto const& c : cases) {
    std::optional<testing::CapturedLog> logged;
    logged.emplace();
    service.on(c.service ? c.service : [](http::Request const&) { return answer(200, "{}"); });
    int failures = 0;
    auto connection = manager->linkFailed.connect([&] { ++failures; });
    requestLink("a@b.c");
    // The page is served with 200 even for these links; the failure is reported through
    // linkFailed.
    ASSERT_EQ(browse(c.query)->status, 200);
    ASSERT_TRUE(queue.drainUntil([&] { return failures == 1; })) << c.query;
    std::string const text = logged->text();
    logged.reset();
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
    EXPECT_EQ(manager->state(), AuthState::awaitingLink);
    EXPECT_EQ(manager->listener(), nullptr);
  }
  service.on([](http::Request const&) { return answer(200, tokens("at", "rt")); });
  std::optional<Result<Unit>> checked;
  manager->verifyCode("123456", [&](Result<Unit> r) { checked = std::move(r); });
  ASSERT_TRUE(queue.drainUntil([&] { return checked.has_value(); }));
  EXPECT_TRUE(checked->ok());
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  json verify;
  for (auto const& r : fake.requests())
    if (path(r, "/verify")) verify = json::parse(*r.body);
  // verifyCode is given only the code, so the manager must have kept the address of the last link
  // through all the failures.
  EXPECT_EQ(verify["email"], "a@b.c");
}

TEST_F(AuthManagerLinkTest, ANewLinkReplacesTheOldOneAndItsServer) {
  service.on([](http::Request const&) { return answer(200, "{}"); });
  auto const first = requestLink("a@b.c");
  // Kept so that the old server can still be asked after the manager has moved on to a new one.
  auto const firstServer = manager->listener();
  auto const firstPort = firstServer->boundPort();
  auto const second = requestLink("d@e.f");
  EXPECT_NE(first["code_challenge"], second["code_challenge"]);
  ASSERT_TRUE(manager->listener());
  EXPECT_NE(manager->listener(), firstServer);
  // The first server was interrupted: a wait on it ends at once.
  auto const started = std::chrono::steady_clock::now();
  // Asked to wait 5 seconds, it must return nothing in under one.
  EXPECT_EQ(firstServer->wait(5), std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  (void)firstPort;

  // A link answer still owed to a superseded request is dropped.
  service.hold();
  int answered = 0;
  manager->sendMagicLink("g@h.i", [&](Result<Unit>) { ++answered; });
  service.waitForHeld(1);
  // Replaces the request that is still held. After the release both get an answer, but only this
  // one may reach its caller, so the count stays at 1.
  manager->sendMagicLink("j@k.l", [&](Result<Unit>) { ++answered; });
  service.release();
  ASSERT_TRUE(queue.drainUntil([&] { return answered == 1; }));
  executor.post([] {});
  queue.drainUntil([] { return false; }, 50ms);
  EXPECT_EQ(answered, 1);
}

TEST_F(AuthManagerLinkTest, WaitEndingWithoutCallbackLeavesTheCodeUsable) {
  service.on([](http::Request const&) { return answer(200, "{}"); });
  int failures = 0;
  auto connection = manager->linkFailed.connect([&] { ++failures; });
  requestLink("a@b.c");
  auto const listening = manager->listener();
  // The wait lasts two seconds here; after it the server still runs.
  queue.drainUntil([] { return false; }, 2500ms);
  // The end of the wait is not a failed link: nothing is announced and the same server stays in
  // place, so the e-mailed link can still reach it.
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(manager->state(), AuthState::awaitingLink);
  EXPECT_EQ(manager->listener(), listening);
}

TEST_F(AuthManagerLinkTest, CancelAndFailedSendsStopTheServer) {
  service.on([](http::Request const&) { return answer(200, "{}"); });
  requestLink("a@b.c");
  manager->cancelSignIn();
  EXPECT_EQ(manager->listener(), nullptr);
  EXPECT_EQ(seen, (std::vector<AuthState>{AuthState::awaitingLink, AuthState::signedOut}));

  seen.clear();
  service.on([](http::Request const&) { return answer(200, "{}"); });
  requestLink("a@b.c");
  // This send fails while the link before it is still awaited. That attempt ends too: its server
  // is gone and the state goes back to signedOut.
  service.on([](http::Request const&) { return answer(429, R"({"msg":"Too many requests"})"); });
  std::optional<Result<Unit>> sent;
  manager->sendMagicLink("a@b.c", [&](Result<Unit> r) { sent = std::move(r); });
  ASSERT_TRUE(queue.drainUntil([&] { return sent.has_value(); }));
  // The body has a message but no error code, so the code is made from the status: 429 gives
  // "http_429".
  EXPECT_EQ(sent->error(), (Error{429, "http_429", "Too many requests", ""}));
  EXPECT_EQ(manager->listener(), nullptr);
  EXPECT_EQ(seen, (std::vector<AuthState>{AuthState::awaitingLink, AuthState::signedOut}));

  signInWith(3600);
  // With a finished sign-in there is nothing to cancel, and the session must survive the call.
  manager->cancelSignIn();
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace talvoro::auth
