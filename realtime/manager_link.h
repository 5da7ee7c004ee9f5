// Reaches the session manager through SessionLink. A template over the
// manager's shape (a numbered state, its `stateChanged` signal and
// `accessToken` with a minimum validity) so this area needs no link to it.
#pragma once

#include <chrono>
#include <memory>
#include <utility>

#include "realtime/session_link.h"

namespace talvoro::realtime {

template <typename Manager>
class ManagerLink final : public SessionLink {
 public:
  explicit ManagerLink(Manager& manager) : manager(manager) {}

  State state() const override { return convert(manager.state()); }

  std::shared_ptr<void> watch(std::function<void(State)> changed) override {
    auto connection = manager.stateChanged.connect(
        [changed = std::move(changed)](auto state) { changed(convert(state)); });
    return std::make_shared<decltype(connection)>(std::move(connection));
  }

  void accessToken(std::function<void(Result<std::string>)> done, int minValiditySeconds) override {
    manager.accessToken(std::move(done), std::chrono::seconds(minValiditySeconds));
  }

 private:
  template <typename S>
  static State convert(S state) {
    return static_cast<State>(static_cast<int>(state));
  }

  Manager& manager;
};

}  // namespace talvoro::realtime
