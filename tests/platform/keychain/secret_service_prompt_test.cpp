// A Secret Service that could only store by asking the person (no keyring
// yet, so one would have to be made behind a password prompt) refuses at
// once instead of waiting for an answer no one gives.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>

#include "platform/keychain/keychain.h"
#include "tests/support/temp_dir.h"

namespace talvoro::platform {
namespace {

TEST(SecretServicePrompt, StoringWithoutAnOpenKeyringFailsInsteadOfWaitingForAPrompt) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
  talvoro::testing::TempDir home;
  setenv("HOME", home.path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  // The session bus starts the store on first use, with no keyring at all,
  // as in a bare session; the prompt it would start can open on the display.
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  ASSERT_EQ(std::system("dbus-update-activation-environment DISPLAY XAUTHORITY"), 0);

  auto keychain = secretServiceKeychain();
  // Looked up first, then replaced, as the sign-in keeps its token.
  EXPECT_EQ(keychain->find("Talvoro Test", "refresh_token"), std::nullopt);
  auto stored = std::async(std::launch::async, [&] {
    keychain->remove("Talvoro Test", "refresh_token");
    return keychain->add("Talvoro Test", "refresh_token", "rt");
  });
  ASSERT_EQ(stored.wait_for(std::chrono::seconds(20)), std::future_status::ready) << "the store waits for a prompt";
  EXPECT_FALSE(stored.get());
  EXPECT_EQ(keychain->find("Talvoro Test", "refresh_token"), std::nullopt);
}

}  // namespace
}  // namespace talvoro::platform
