// The refresh token of the signed-in user, kept in the desktop's keychain
// under the deployment's service name and the account "refresh_token".
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/keychain/keychain.h"

namespace talvoro::auth {

class TokenStore {
 public:
  explicit TokenStore(std::string service,
                      std::shared_ptr<platform::Keychain> keychain = platform::secretServiceKeychain());

  // Replaces the item; true when the new item was written. When it was not,
  // the item saved before stays.
  bool save(std::string const& token);
  std::optional<std::string> load() const;
  void clear();

 private:
  std::string service;
  std::shared_ptr<platform::Keychain> keychain;
};

}  // namespace talvoro::auth
