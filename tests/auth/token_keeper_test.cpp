#include "auth/token_keeper.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "tests/auth/gated_keychain.h"
#include "tests/support/captured_log.h"
#include "tests/support/ui_queue.h"

namespace talvoro::auth {
namespace {

using testing::GatedKeychain;

std::vector<std::string> whats(std::vector<GatedKeychain::Call> const& calls) {
  std::vector<std::string> out;
  for (auto const& call : calls) out.push_back(call.what);
  return out;
}

class TokenKeeperTest : public ::testing::Test {
 protected:
  // Holds the pool's only worker until the returned promise is kept.
  std::promise<void> occupyWorker() {
    std::promise<void> done;
    executor.post([free = done.get_future().share()] { free.wait(); });
    return done;
  }
  // The writes are made on the keychain's sequence, which tells nobody:
  // waits for them.
  static bool settle(TokenKeeper const& keeper) {
    auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!keeper.settled() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return keeper.settled();
  }
  std::optional<std::string> stored() { return keychain->inner.find("Talvoro Test", "refresh_token"); }

  std::shared_ptr<GatedKeychain> keychain = std::make_shared<GatedKeychain>();
  talvoro::testing::UiQueue queue;  // nothing here answers on the GUI thread
  Executor executor{queue.poster(), 1};
};

// The GUI thread hands its writes over and goes on; writes asked for while
// the keychain is busy are made after it, and only the newest of them: a
// sign-out after a save leaves nothing, a save after it the new token.
TEST_F(TokenKeeperTest, WritesAreMadeElsewhereInOrderTheNewestOfThoseWaiting) {
  TokenKeeper keeper(TokenStore("Talvoro Test", keychain));
  keychain->shut();
  keeper.save("first");
  ASSERT_TRUE(keychain->waitForCalls(1));  // the first write is at the keychain
  keeper.save("second");
  keeper.clear();
  keeper.save("third");
  EXPECT_FALSE(keeper.settled());
  keychain->openGate();
  ASSERT_TRUE(settle(keeper));
  EXPECT_EQ(whats(keychain->made()), (std::vector<std::string>{"replace first", "replace third"}));
  for (auto const& call : keychain->made()) EXPECT_NE(call.thread, std::this_thread::get_id()) << call.what;
  EXPECT_EQ(stored(), "third");

  keeper.clear();
  ASSERT_TRUE(settle(keeper));
  EXPECT_EQ(stored(), std::nullopt);
}

// Every worker of the pool is busy (a long upload, a slow page): the session
// is saved all the same, on the keychain's own sequence, and read there too.
TEST_F(TokenKeeperTest, AWriteIsMadeWhileEveryWorkerIsBusy) {
  auto worker = occupyWorker();
  TokenKeeper keeper(TokenStore("Talvoro Test", keychain));
  keeper.save("new");
  EXPECT_TRUE(settle(keeper));
  EXPECT_EQ(stored(), "new");
  worker.set_value();
}

// A sign-in just before quitting, with the keychain slow to answer: the
// keeper waits for the save as it goes, so the program cannot end first.
TEST_F(TokenKeeperTest, AWriteStillWaitingIsMadeWhenTheKeeperGoes) {
  keychain->shut();  // lets the save on after two seconds
  {
    TokenKeeper keeper(TokenStore("Talvoro Test", keychain));
    keeper.save("kept");
    ASSERT_TRUE(keychain->waitForCalls(1));
    EXPECT_EQ(stored(), std::nullopt);
  }
  EXPECT_EQ(stored(), "kept");
}

// A read comes after every write asked for before it: a restore after
// signing out finds nothing. The reader lives on after the keeper.
TEST_F(TokenKeeperTest, TheReaderSeesEveryWriteAskedBeforeIt) {
  keychain->inner.add("Talvoro Test", "refresh_token", "old");
  std::function<std::optional<std::string>()> read;
  {
    TokenKeeper keeper(TokenStore("Talvoro Test", keychain));
    read = keeper.reader();
    EXPECT_EQ(read(), "old");
    keeper.clear();
    EXPECT_EQ(read(), std::nullopt);
    keeper.save("new");
    EXPECT_EQ(read(), "new");
    ASSERT_TRUE(settle(keeper));
  }
  EXPECT_EQ(read(), "new");
  EXPECT_EQ(stored(), "new");
}

// With the keychain locked the new token cannot be written: the session kept
// before survives for the next start, and the log says once why it may be
// asked again, without the token. A save that works clears the way for the
// next failure to be told.
TEST_F(TokenKeeperTest, AFailedSaveKeepsTheOldSessionAndIsLoggedOnce) {
  talvoro::testing::CapturedLog log;
  keychain->inner.add("Talvoro Test", "refresh_token", "old");
  keychain->inner.refuseAdds(true);
  TokenKeeper keeper(TokenStore("Talvoro Test", keychain));
  keeper.save("secret-one");
  ASSERT_TRUE(settle(keeper));
  keeper.save("secret-two");
  ASSERT_TRUE(settle(keeper));
  EXPECT_EQ(stored(), "old");
  EXPECT_EQ(keeper.reader()(), "old");
  EXPECT_EQ(log.count("auth: "), 1) << log.text();
  EXPECT_EQ(log.count("[warning] auth: "), 1) << log.text();
  EXPECT_FALSE(log.contains("secret-")) << log.text();

  keychain->inner.refuseAdds(false);
  keeper.save("secret-three");
  ASSERT_TRUE(settle(keeper));
  EXPECT_EQ(stored(), "secret-three");
  keychain->inner.refuseAdds(true);
  keeper.save("secret-four");
  ASSERT_TRUE(settle(keeper));
  EXPECT_EQ(stored(), "secret-three");
  EXPECT_EQ(log.count("[warning] auth: "), 2) << log.text();
  EXPECT_FALSE(log.contains("secret-")) << log.text();
}

}  // namespace
}  // namespace talvoro::auth
