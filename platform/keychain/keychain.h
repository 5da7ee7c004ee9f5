// Secrets kept by the desktop's secret store, keyed by a service name and an
// account name. Values are bytes: anything stored comes back unchanged.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace talvoro::platform {

class Keychain {
 public:
  virtual ~Keychain() = default;

  // Removes every item of this service and account; no item is not an error.
  virtual void remove(std::string const& service, std::string const& account) = 0;
  // Adds an item; false when the store refused it. Never stores in the clear
  // elsewhere when the secret store is missing.
  virtual bool add(std::string const& service, std::string const& account, std::string const& secret) = 0;
  // Makes `secret` the one item of this service and account. The new item is
  // written before any old one goes: when the store refuses it (false), the
  // items held before stay as they were.
  virtual bool replace(std::string const& service, std::string const& account, std::string const& secret) = 0;
  // The secret of the first matching item, or nothing (also when the store
  // is locked or unreachable).
  virtual std::optional<std::string> find(std::string const& service, std::string const& account) = 0;
};

// The Secret Service of the user's session (libsecret), items stored as
// application/octet-stream.
std::shared_ptr<Keychain> secretServiceKeychain();

// A keychain in process memory, for tests and for programs without a session.
class MemoryKeychain final : public Keychain {
 public:
  void remove(std::string const& service, std::string const& account) override;
  bool add(std::string const& service, std::string const& account, std::string const& secret) override;
  bool replace(std::string const& service, std::string const& account, std::string const& secret) override;
  std::optional<std::string> find(std::string const& service, std::string const& account) override;

  // How many items are held; items added while one exists are kept beside it,
  // as a real store does.
  std::size_t count(std::string const& service, std::string const& account);
  // Makes every later add fail, as a locked store does.
  void refuseAdds(bool refuse);

 private:
  std::mutex lock;
  std::multimap<std::pair<std::string, std::string>, std::string> items;
  bool refusing = false;
};

}  // namespace talvoro::platform
