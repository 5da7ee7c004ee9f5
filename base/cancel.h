// Values that carry the outcome of work across threads and subsystems: the
// base library's Result, and the cancellation token and scope replies are
// bound to.
#pragma once

#include <stop_token>

#include "base/result.h"

namespace talvoro {

// A shared one-way flag: the weak handle a reply is bound to. Copies share
// it; once cancelled it stays cancelled. Long work may poll it, or hand
// stopToken() to a library that takes a std::stop_token.
class CancelToken {
 public:
  CancelToken() = default;

  void cancel() const noexcept { source.request_stop(); }
  bool cancelled() const noexcept { return source.stop_requested(); }
  std::stop_token stopToken() const noexcept { return source.get_token(); }

 private:
  // Copies of a stop_source share one state; `mutable` because cancelling
  // through any copy is the point.
  mutable std::stop_source source;
};

// The owner's side of its replies: holds the token of one kind of request,
// cancels it when a newer request supersedes it (renew) and when the owner
// goes (destructor). Used on the owner's thread only.
class CancelScope {
 public:
  CancelScope() = default;
  ~CancelScope() { current.cancel(); }
  CancelScope(CancelScope const&) = delete;
  CancelScope& operator=(CancelScope const&) = delete;

  // The token the next request is bound to (possibly already cancelled).
  CancelToken const& token() const noexcept { return current; }
  // Last request wins: drops every answer still owed and gives a fresh token.
  CancelToken const& renew() {
    current.cancel();
    current = CancelToken();
    return current;
  }
  // Drops every answer still owed; token() stays cancelled until renew().
  void cancel() const noexcept { current.cancel(); }
  bool cancelled() const noexcept { return current.cancelled(); }

 private:
  CancelToken current;
};

}  // namespace talvoro
