#include "auth/token_store.h"

#include <gtest/gtest.h>

#include "tests/auth/token_store_contract.h"

namespace talvoro::auth {
namespace {

TEST(TokenStore, KeepsOneItemOfExactBytesPerServiceInMemory) {
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  testing::checkTokenStoreContract(
      keychain, [&](std::string const& service) { return keychain->count(service, "refresh_token"); });
}

// A locked keychain refuses the new item: the session saved before stays,
// alone, and the next save once it opens replaces it.
TEST(TokenStore, ARefusedSaveKeepsTheOldToken) {
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  TokenStore store("Talvoro Test", keychain);
  ASSERT_TRUE(store.save("old"));
  keychain->refuseAdds(true);
  EXPECT_FALSE(store.save("new"));
  EXPECT_EQ(store.load(), std::optional<std::string>("old"));
  EXPECT_EQ(keychain->count("Talvoro Test", "refresh_token"), 1u);
  keychain->refuseAdds(false);
  EXPECT_TRUE(store.save("new"));
  EXPECT_EQ(store.load(), std::optional<std::string>("new"));
  EXPECT_EQ(keychain->count("Talvoro Test", "refresh_token"), 1u);
}

}  // namespace
}  // namespace talvoro::auth
