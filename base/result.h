// A value or an error, the empty value, and the program's error record.
// Every library here answers with a Result instead of throwing.
#pragma once

#include <cstdint>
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

// Either a value (alternative 0) or an error (alternative 1). Reading the
// alternative that is not held throws std::bad_variant_access. A library
// with an error record of its own names it as E.
template <typename T, typename E = Error>
class [[nodiscard]] Result : public std::variant<T, E> {
  static_assert(!std::is_same_v<T, E>, "a result of an error makes no sense");
  using Base = std::variant<T, E>;

 public:
  using Value = T;
  using ErrorType = E;

  Result(T value) : Base(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : Base(std::in_place_index<1>, std::move(error)) {}

  bool ok() const noexcept { return this->index() == 0; }
  explicit operator bool() const noexcept { return ok(); }

  T& value() & { return std::get<0>(*this); }
  T const& value() const& { return std::get<0>(*this); }
  T&& value() && { return std::get<0>(std::move(*this)); }

  E& error() & { return std::get<1>(*this); }
  E const& error() const& { return std::get<1>(*this); }
  E&& error() && { return std::get<1>(std::move(*this)); }
};

}  // namespace talvoro

// Propagates a failure: `auto page = TRY(api.page(cursor));` is the value of a
// Result that holds one and otherwise returns its error from the enclosing
// function, which answers with a Result of the same error type. A statement
// expression (g++ and clang), so that the value moves out and the early return
// stays one token; `TRY(write(file));` alone checks a Result<Unit>.
#define TRY(expression)                                                      \
  ({                                                                         \
    auto&& talvoro_try_result = (expression);                                \
    if (!talvoro_try_result.ok()) return std::move(talvoro_try_result).error(); \
    std::move(talvoro_try_result).value();                                   \
  })
