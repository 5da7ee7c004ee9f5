#include "auth/token_store.h"

#include <utility>

namespace talvoro::auth {
namespace {
constexpr char kAccount[] = "refresh_token";
}

TokenStore::TokenStore(std::string service_, std::shared_ptr<platform::Keychain> keychain_)
    : service(std::move(service_)), keychain(std::move(keychain_)) {}

bool TokenStore::save(std::string const& token) {
  return keychain->replace(service, kAccount, token);
}

std::optional<std::string> TokenStore::load() const { return keychain->find(service, kAccount); }

void TokenStore::clear() { keychain->remove(service, kAccount); }

}  // namespace talvoro::auth
