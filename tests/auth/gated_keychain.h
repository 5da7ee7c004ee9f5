// A keychain in memory whose calls can be held at a gate, the way a slow
// Secret Service holds its callers, and which records each call with the
// thread that made it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keychain/keychain.h"

namespace talvoro::testing {

class GatedKeychain final : public platform::Keychain {
 public:
  struct Call {
    std::string what;  // "find", "remove", "add <secret>" or "replace <secret>"
    std::thread::id thread;
  };

  // Calls wait at the gate until it opens; a gate left shut lets them on
  // after two seconds, so a test that fails does not hang.
  void shut() {
    std::lock_guard guard(lock);
    open = false;
  }
  void openGate() {
    std::lock_guard guard(lock);
    open = true;
    changed.notify_all();
  }
  // Waits until `count` calls have been made (or at least reached the gate).
  bool waitForCalls(std::size_t count) {
    std::unique_lock guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return calls.size() >= count; });
  }
  std::vector<Call> made() {
    std::lock_guard guard(lock);
    return calls;
  }

  void remove(std::string const& service, std::string const& account) override {
    pass("remove");
    inner.remove(service, account);
  }
  bool add(std::string const& service, std::string const& account, std::string const& secret) override {
    pass("add " + secret);
    return inner.add(service, account, secret);
  }
  bool replace(std::string const& service, std::string const& account, std::string const& secret) override {
    pass("replace " + secret);
    return inner.replace(service, account, secret);
  }
  std::optional<std::string> find(std::string const& service, std::string const& account) override {
    pass("find");
    return inner.find(service, account);
  }

  // The items themselves, past the gate and the record.
  platform::MemoryKeychain inner;

 private:
  void pass(std::string what) {
    std::unique_lock guard(lock);
    calls.push_back(Call{std::move(what), std::this_thread::get_id()});
    changed.notify_all();
    changed.wait_for(guard, std::chrono::seconds(2), [&] { return open; });
  }

  std::mutex lock;
  std::condition_variable changed;
  bool open = true;
  std::vector<Call> calls;
};

}  // namespace talvoro::testing
