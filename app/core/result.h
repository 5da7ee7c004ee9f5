// Values that carry the outcome of work across threads and subsystems:
// a value or an error, the empty value, and a shared cancellation flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <stop_token>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace talvoro {

// What went wrong, for code (status, code) and for people (message, detail).
struct Error {
  std::int32_t status = 0;
  std::string code;
  std::string message;
  std::string detail;

  // The answer of work that threw instead of answering.
  static Error thrown(std::string what) { return Error{0, "internal", std::move(what), ""}; }

  friend bool operator==(Error const&, Error const&) = default;
};

// The value of operations that only succeed or fail.
struct Unit {
  friend bool operator==(Unit, Unit) = default;
};

// Either a value (alternative 0) or an Error (alternative 1). Reading the
// alternative that is not held throws std::bad_variant_access.
template <typename T>
class Result : public std::variant<T, Error> {
  static_assert(!std::is_same_v<T, Error>, "Result<Error> makes no sense");
  using Base = std::variant<T, Error>;

 public:
  Result(T value) : Base(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : Base(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return this->index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(*this); }
  T const& value() const& { return std::get<0>(*this); }
  T&& value() && { return std::get<0>(std::move(*this)); }

  Error& error() & { return std::get<1>(*this); }
  Error const& error() const& { return std::get<1>(*this); }
  Error&& error() && { return std::get<1>(std::move(*this)); }
};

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
