/*
 * Keeps secrets in a multimap under the pair of service and account, with one mutex held for the
 * whole of each call. Adding puts duplicates side by side, while replacing leaves a single item.
 * The refusal switch is read under that same mutex and stops both kinds of write, but not lookups
 * or removals.
 */
#include "platform/keychain/keychain.h"

namespace talvoro::platform {

void MemoryKeychain::remove(std::string const& service, std::string const& account) {
  std::lock_guard guard(lock);
  // Erasing by key takes every duplicate, and does nothing when there is none.
  items.erase({service, account});
}

bool MemoryKeychain::add(std::string const& service, std::string const& account, std::string const& secret) {
  std::lock_guard guard(lock);
  if (refusing) return false;
  items.emplace(std::make_pair(service, account), secret);
  return true;
}

bool MemoryKeychain::replace(std::string const& service, std::string const& account, std::string const& secret) {
  std::lock_guard guard(lock);
  // Refusal is tested before the erase, so a refused replace leaves the old items in place. Erase
  // and emplace share one lock, so no `find` sees the key empty in between.
  if (refusing) return false;
  auto const key = std::make_pair(service, account);
  items.erase(key);
  items.emplace(key, secret);
  return true;
}

std::optional<std::string> MemoryKeychain::find(std::string const& service, std::string const& account) {
  std::lock_guard guard(lock);
  auto const it = items.find({service, account});
  if (it == items.end()) return std::nullopt;
  return it->second;
}

std::size_t MemoryKeychain::count(std::string const& service, std::string const& account) {
  std::lock_guard guard(lock);
  return items.count({service, account});
}

void MemoryKeychain::refuseAdds(bool refuse) {
  std::lock_guard guard(lock);
  refusing = refuse;
}

}  // namespace talvoro::platform
