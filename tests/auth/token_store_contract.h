// What every keychain behind the token store must give: one test body run
// against the in-memory store and against the session's Secret Service.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "auth/token_store.h"

namespace talvoro::auth::testing {

// `count` answers how many items the keychain holds for a service name.
inline void checkTokenStoreContract(std::shared_ptr<platform::Keychain> const& keychain,
                                    std::function<std::size_t(std::string const&)> const& count) {
  TokenStore store("Talvoro Test", keychain);
  TokenStore other("Talvoro Test (local)", keychain);

  EXPECT_EQ(store.load(), std::nullopt) << "nothing saved yet";
  store.clear();  // no item: quietly nothing
  EXPECT_EQ(store.load(), std::nullopt);

  EXPECT_TRUE(store.save("first-token"));
  EXPECT_TRUE(store.save("second-token"));
  EXPECT_EQ(count("Talvoro Test"), 1u);
  EXPECT_EQ(store.load(), std::optional<std::string>("second-token"));

  EXPECT_EQ(other.load(), std::nullopt) << "another service name sees nothing";
  EXPECT_TRUE(other.save("other-token"));
  EXPECT_EQ(store.load(), std::optional<std::string>("second-token"));

  std::string const raw("\xff\xfe\x00zz\x80\xc3(\n\x01", 10);
  for (std::string const& token : {raw, std::string(), std::string(4096, 'x')}) {
    EXPECT_TRUE(store.save(token));
    EXPECT_EQ(store.load(), std::optional<std::string>(token)) << token.size() << " bytes";
  }

  store.clear();
  EXPECT_EQ(store.load(), std::nullopt);
  EXPECT_EQ(count("Talvoro Test"), 0u);
  EXPECT_EQ(other.load(), std::optional<std::string>("other-token"));
  other.clear();
}

}  // namespace talvoro::auth::testing
