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

TEST(TokenStore, SaveReportsARefusedAddAndLeavesNoOldToken) {
  auto keychain = std::make_shared<platform::MemoryKeychain>();
  TokenStore store("Talvoro Test", keychain);
  ASSERT_TRUE(store.save("old"));
  keychain->refuseAdds(true);
  EXPECT_FALSE(store.save("new"));
  EXPECT_EQ(store.load(), std::nullopt);
}

}  // namespace
}  // namespace talvoro::auth
