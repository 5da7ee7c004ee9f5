// The session manager and the hosted auth client against the local service.
#include <gtest/gtest.h>

#include "tests/auth/keychain_settled.h"
#include "tests/auth/loopback_port_lock.h"
#include <httplib.h>

#include "auth/auth_manager.h"
#include "auth/pkce.h"
#include "platform/http/http.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/auth_server.h"

namespace talvoro::auth {
namespace {

using namespace std::chrono_literals;
using localservice::AuthServer;

class AuthServiceTest : public ::testing::Test {
 protected:
  AuthServiceTest() {
    AuthServer::Options options;
    options.publishableKey = "sb_publishable_test";
    service = std::make_unique<AuthServer>(options);
    AuthManager::Services services;
    services.keychain = keychain;
    manager = std::make_unique<AuthManager>(executor, AuthConfig{service->url(), "sb_publishable_test"},
                                            "Talvoro Desktop (local)", services);
  }
  ~AuthServiceTest() override { manager.reset(); }

  std::size_t refreshes() {
    std::size_t n = 0;
    for (auto const& r : service->requests()) n += r.target == "/auth/v1/token?grant_type=refresh_token";
    return n;
  }
  // What the keychain holds once the manager's writes are made.
  std::optional<std::string> stored() {
    EXPECT_TRUE(testing::keychainSettled(*manager, queue));
    return keychain->find("Talvoro Desktop (local)", "refresh_token");
  }

  // Asks for Ada's e-mail with the link and the code; the service sent it.
  void sendLink() {
    std::optional<Result<Unit>> sent;
    manager->sendMagicLink("ada@example.com", [&](Result<Unit> r) { sent = std::move(r); });
    ASSERT_TRUE(queue.drainUntil([&] { return sent.has_value(); }));
    ASSERT_TRUE(sent->ok());
  }

  void signInByCode() {
    ASSERT_NO_FATAL_FAILURE(sendLink());
    std::optional<Result<Unit>> checked;
    manager->verifyCode(service->lastLink()->emailCode, [&](Result<Unit> r) { checked = std::move(r); });
    ASSERT_TRUE(queue.drainUntil([&] { return checked.has_value(); }));
    ASSERT_TRUE(checked->ok()) << checked->error().message;
  }

  testing::UiQueue queue;
  std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
  std::unique_ptr<AuthServer> service;
  Executor executor{queue.poster(), 3};
  std::unique_ptr<AuthManager> manager;
};

TEST_F(AuthServiceTest, SignsInByCodeAndRestoresFromTheRotatedToken) {
  signInByCode();
  EXPECT_EQ(manager->state(), AuthState::signedIn);
  EXPECT_EQ(manager->session().email, "ada@example.com");
  EXPECT_FALSE(manager->session().userId.empty());
  auto const first = stored();
  ASSERT_TRUE(first);

  // A new manager, as at the next start, restores from the keychain.
  manager.reset();
  manager = std::make_unique<AuthManager>(executor, AuthConfig{service->url(), "sb_publishable_test"},
                                          "Talvoro Desktop (local)",
                                          AuthManager::Services{nullptr, keychain, {}, 900});
  std::optional<bool> restored;
  manager->restore([&](bool r) { restored = r; });
  ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored, true);
  EXPECT_NE(stored(), first) << "the refresh token rotated";

  // The used token is refused now: a restore with it clears the keychain.
  keychain->remove("Talvoro Desktop (local)", "refresh_token");
  keychain->add("Talvoro Desktop (local)", "refresh_token", *first);
  manager->signOut();
  ASSERT_TRUE(testing::keychainSettled(*manager, queue));
  keychain->add("Talvoro Desktop (local)", "refresh_token", *first);
  restored.reset();
  manager->restore([&](bool r) { restored = r; });
  ASSERT_TRUE(queue.drainUntil([&] { return restored.has_value(); }));
  EXPECT_EQ(restored, false);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(AuthServiceTest, ThreeCallersOfAnExpiringTokenCauseOneRefresh) {
  service->setExpiresIn(30);
  signInByCode();
  service->setExpiresIn(3600);
  std::vector<std::string> tokens;
  for (int i = 0; i < 3; ++i) manager->accessToken([&](Result<std::string> r) { tokens.push_back(r.value()); }, 60s);
  ASSERT_TRUE(queue.drainUntil([&] { return tokens.size() == 3; }));
  EXPECT_EQ(refreshes(), 1u);
  EXPECT_EQ(tokens[0], tokens[1]);
  EXPECT_EQ(tokens[1], tokens[2]);
  EXPECT_EQ(tokens[0], manager->session().accessToken);
  // The new token is fresh: the next caller is answered at once.
  bool answered = false;
  manager->accessToken([&](Result<std::string> r) { answered = r.ok(); }, 60s);
  EXPECT_TRUE(answered);
}

TEST_F(AuthServiceTest, ARefusedRefreshSignsOutAndEmptiesTheKeychain) {
  service->setExpiresIn(30);
  signInByCode();
  service->script("POST", "/auth/v1/token",
                  localservice::Reply::json(400, R"({"error_code":"refresh_token_not_found","msg":"Invalid Refresh Token"})"));
  std::optional<Result<std::string>> token;
  manager->accessToken([&](Result<std::string> r) { token = std::move(r); }, 60s);
  ASSERT_TRUE(queue.drainUntil([&] { return token.has_value(); }));
  ASSERT_FALSE(token->ok());
  EXPECT_EQ(token->error(), (Error{400, "refresh_token_not_found", "Invalid Refresh Token", ""}));
  EXPECT_EQ(manager->state(), AuthState::signedOut);
  EXPECT_EQ(stored(), std::nullopt);
}

TEST_F(AuthServiceTest, LinkSignsInThroughTheCallbackServerWithARealPkceCheck) {
  ASSERT_NO_FATAL_FAILURE(sendLink());
  auto const link = service->lastLink();
  ASSERT_TRUE(link);
  ASSERT_TRUE(manager->listener());
  EXPECT_EQ(link->redirectTo, manager->listener()->redirectUrl());

  // Someone else holding the code but not the verifier gets nothing.
  SupabaseAuth stranger(AuthConfig{service->url(), "sb_publishable_test"});
  auto const stolen = stranger.exchangeCode(link->authCode, makePkcePair().verifier);
  ASSERT_FALSE(stolen.ok());
  EXPECT_EQ(stolen.error().code, "bad_code_verifier");

  ASSERT_NO_FATAL_FAILURE(sendLink());
  auto const fresh = service->lastLink();
  httplib::Client browser("127.0.0.1", manager->listener()->boundPort());
  auto const url = fresh->callbackUrl();
  auto page = browser.Get(url.substr(url.find("/talvoro/callback")));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  ASSERT_TRUE(queue.drainUntil([&] { return manager->state() == AuthState::signedIn; }));
  EXPECT_EQ(manager->session().email, "ada@example.com");
  EXPECT_TRUE(stored());

  // Signing out tells the service, which then refuses the old session.
  std::string const access = manager->session().accessToken;
  manager->signOut();
  // Until the service has answered the logout, which it does once the
  // session is gone.
  bool told = false;
  for (int i = 0; i < 2000 && !told; ++i) {
    for (auto const& r : service->requests()) told |= r.path == "/auth/v1/logout" && r.status != 0;
    if (!told) std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(told);
  for (auto const& r : service->requests()) {
    if (r.path != "/auth/v1/logout") continue;
    EXPECT_EQ(r.header("Content-Type"), std::nullopt);
    EXPECT_EQ(r.header("Authorization"), "Bearer " + access);
    EXPECT_EQ(r.body, "");
  }
  auto const user = stranger.sessionFromTokens(access, "", 60);
  ASSERT_FALSE(user.ok());
  EXPECT_EQ(user.error().status, 401);
}

// Any web page or program on this machine can send a request to the callback
// server; only the hosted auth's redirect of this attempt's link ends the
// sign-in, and it still does after a forgery.
TEST_F(AuthServiceTest, AForgedCallbackChangesNothingAndTheEmailedLinkThenSignsIn) {
  ASSERT_NO_FATAL_FAILURE(sendLink());
  auto const link = service->lastLink();
  ASSERT_TRUE(link);
  auto const listening = manager->listener();
  ASSERT_TRUE(listening);
  int failures = 0;
  auto connection = manager->linkFailed.connect([&] { ++failures; });

  httplib::Client loopback("127.0.0.1", listening->boundPort());
  for (std::string const& forged : {"/talvoro/callback?code=" + link->authCode, std::string("/talvoro/callback?code=X"),
                                    std::string("/talvoro/callback?error=access_denied&error_description=Expired"),
                                    std::string("/talvoro/callback?state=guess&code=X")}) {
    auto page = loopback.Get(forged);
    ASSERT_TRUE(page) << forged;
    EXPECT_EQ(page->status, 403) << forged;
    EXPECT_NE(page->body.find("Sign-in didn't work"), std::string::npos) << forged;
  }
  // Nothing reached the waiting sign-in.
  EXPECT_EQ(listening->wait(0), std::nullopt);
  EXPECT_EQ(manager->state(), AuthState::awaitingLink);
  EXPECT_EQ(manager->listener(), listening);

  // The browser follows the e-mailed link; the hosted auth sends it back to
  // the callback server with the code and the state the address carried.
  httplib::Client auth("127.0.0.1", service->port());
  auto const followed = auth.Get(link->link.substr(link->link.find("/auth/v1/verify")));
  ASSERT_TRUE(followed);
  ASSERT_EQ(followed->status, 303);
  std::string const location = followed->get_header_value("Location");
  EXPECT_EQ(location, link->redirectTo + "&code=" + link->authCode);
  EXPECT_EQ(location.rfind(listening->redirectUrl(), 0), 0u) << location;
  auto page = loopback.Get(location.substr(location.find("/talvoro/callback")));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("You're signed in"), std::string::npos);
  ASSERT_TRUE(queue.drainUntil([&] { return manager->state() == AuthState::signedIn; }));
  EXPECT_EQ(manager->session().email, "ada@example.com");
  EXPECT_EQ(failures, 0);

  // The link is good once: followed again it comes back with the error.
  auto const again = auth.Get(link->link.substr(link->link.find("/auth/v1/verify")));
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 303);
  EXPECT_EQ(again->get_header_value("Location"),
            link->redirectTo +
                "&error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired");
}

}  // namespace
}  // namespace talvoro::auth
