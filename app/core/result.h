// Values that carry the outcome of work across threads and subsystems:
// a value or an error, the empty value, and a shared cancellation flag.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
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

// A shared one-way flag. Copies share it; an owner renews its token by
// assigning a fresh CancelToken() after cancelling the old one.
class CancelToken {
 public:
  CancelToken() : flag(std::make_shared<std::atomic<bool>>(false)) {}

  void cancel() const noexcept { flag->store(true); }
  bool cancelled() const noexcept { return flag->load(); }

 private:
  std::shared_ptr<std::atomic<bool>> flag;
};

}  // namespace talvoro
