#pragma once

// How every API record reads and writes one member. The generated readers and
// writers are nothing but one read or write per member, in member order.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/bounded_list.h"
#include "sdk/parse_error.h"

namespace talvoro::sdk::detail {

// A value of the wrong kind, in the reader's own words ("expected text, got
// null"); read() puts the member's key in front and throws a ParseError.
class KindError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Conversions of one JSON value into a member's kind. Failures are
// KindErrors; read() turns them into a ParseError under the key.
void convert(const nlohmann::json& v, std::string& out);
void convert(const nlohmann::json& v, bool& out);
void convert(const nlohmann::json& v, std::int64_t& out);
void convert(const nlohmann::json& v, double& out);
void convert(const nlohmann::json& v, nlohmann::json& out);

// Throws the KindError "expected <expected>, got <what v is>".
[[noreturn]] void wrongType(const nlohmann::json& v, const char* expected);

template <class T>
void convert(const nlohmann::json& v, std::vector<T>& out);
template <class T>
void convert(const nlohmann::json& v, std::map<std::string, T>& out);

// A record: its own reader, straight into the value. A value that is not a JSON
// object reads nothing.
template <class R>
  requires std::is_class_v<R> && requires(const nlohmann::json& j, R& r) { from_json(j, r); }
void convert(const nlohmann::json& v, R& out) {
  from_json(v, out);
}

template <class T>
void convert(const nlohmann::json& v, std::vector<T>& out) {
  if (!v.is_array()) wrongType(v, "a list");
  std::vector<T> fresh;
  fresh.reserve(v.size());
  for (const auto& element : v) {
    T value{};
    convert(element, value);
    fresh.push_back(std::move(value));
  }
  out = std::move(fresh);
}

template <class T>
void convert(const nlohmann::json& v, std::map<std::string, T>& out) {
  if (!v.is_object()) wrongType(v, "an object");
  std::map<std::string, T> fresh;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T value{};
    convert(it.value(), value);
    fresh.emplace(it.key(), std::move(value));
  }
  out = std::move(fresh);
}

// The member's value under key, or nullptr when j is no object, lacks the key
// or holds null there.
const nlohmann::json* find(const nlohmann::json& j, const char* key);

[[noreturn]] void rethrowUnder(const char* key, const KindError& e);

template <class T>
void read(const nlohmann::json& j, const char* key, T& out) {
  const nlohmann::json* v = find(j, key);
  if (v == nullptr) return;
  try {
    convert(*v, out);
  } catch (const KindError& e) {
    rethrowUnder(key, e);
  }
}

template <class T>
void read(const nlohmann::json& j, const char* key, std::optional<T>& out) {
  const nlohmann::json* v = find(j, key);
  if (v == nullptr) {
    out.reset();
    return;
  }
  T fresh{};
  try {
    convert(*v, fresh);
  } catch (const KindError& e) {
    rethrowUnder(key, e);
  }
  out = std::move(fresh);
}

// The forgiving rules, for the records of a schema file marked `forgiving`:
// they never throw. A member present with a value of another kind keeps what
// it held (an optional one is emptied); a list or map keeps the items of the
// right kind and skips the others; a record's value is of the right kind
// only when it is an object; an integer beyond the 64-bit range is held at
// its nearest end. lenient() reads v into out and says whether v was of the
// kind; when it was not, out may hold part of it and is thrown away.
bool lenient(const nlohmann::json& v, std::string& out);
bool lenient(const nlohmann::json& v, bool& out);
bool lenient(const nlohmann::json& v, std::int64_t& out);
bool lenient(const nlohmann::json& v, double& out);
bool lenient(const nlohmann::json& v, nlohmann::json& out);

template <class T>
bool lenient(const nlohmann::json& v, std::vector<T>& out);
template <class T>
bool lenient(const nlohmann::json& v, std::map<std::string, T>& out);
template <class T, std::size_t N>
bool lenient(const nlohmann::json& v, BoundedList<T, N>& out);

template <class R>
  requires std::is_class_v<R> && requires(const nlohmann::json& j, R& r) { from_json(j, r); }
bool lenient(const nlohmann::json& v, R& out) {
  if (!v.is_object()) return false;
  from_json(v, out);
  return true;
}

// Whether v is of the kind, judged without reading it: how the items past a
// list's bound are counted.
inline bool ofKind(const nlohmann::json& v, const std::string*) { return v.is_string(); }
inline bool ofKind(const nlohmann::json& v, const bool*) { return v.is_boolean(); }
inline bool ofKind(const nlohmann::json& v, const std::int64_t*) { return v.is_number(); }
inline bool ofKind(const nlohmann::json& v, const double*) { return v.is_number(); }
inline bool ofKind(const nlohmann::json&, const nlohmann::json*) { return true; }
template <class T>
bool ofKind(const nlohmann::json& v, const std::vector<T>*) { return v.is_array(); }
template <class T>
bool ofKind(const nlohmann::json& v, const std::map<std::string, T>*) { return v.is_object(); }
template <class T, std::size_t N>
bool ofKind(const nlohmann::json& v, const BoundedList<T, N>*) { return v.is_array(); }
template <class R>
  requires std::is_class_v<R>
bool ofKind(const nlohmann::json& v, const R*) { return v.is_object(); }

template <class T>
bool lenient(const nlohmann::json& v, std::vector<T>& out) {
  if (!v.is_array()) return false;
  std::vector<T> fresh;
  for (const auto& element : v) {
    T value{};
    if (lenient(element, value)) fresh.push_back(std::move(value));
  }
  out = std::move(fresh);
  return true;
}

template <class T>
bool lenient(const nlohmann::json& v, std::map<std::string, T>& out) {
  if (!v.is_object()) return false;
  std::map<std::string, T> fresh;
  for (auto it = v.begin(); it != v.end(); ++it) {
    T value{};
    if (lenient(it.value(), value)) fresh.emplace(it.key(), std::move(value));
  }
  out = std::move(fresh);
  return true;
}

template <class T, std::size_t N>
bool lenient(const nlohmann::json& v, BoundedList<T, N>& out) {
  if (!v.is_array()) return false;
  BoundedList<T, N> fresh;
  for (const auto& element : v) {
    if (fresh.items.size() == N) {
      if (ofKind(element, static_cast<const T*>(nullptr))) ++fresh.left;
      continue;
    }
    T value{};
    if (lenient(element, value)) fresh.items.push_back(std::move(value));
  }
  out = std::move(fresh);
  return true;
}

template <class T>
void readForgiving(const nlohmann::json& j, const char* key, T& out) {
  const nlohmann::json* v = find(j, key);
  if (v == nullptr) return;
  T fresh{};
  if (lenient(*v, fresh)) out = std::move(fresh);
}

template <class T>
void readForgiving(const nlohmann::json& j, const char* key, std::optional<T>& out) {
  const nlohmann::json* v = find(j, key);
  T fresh{};
  if (v != nullptr && lenient(*v, fresh)) {
    out = std::move(fresh);
  } else {
    out.reset();
  }
}

// JSON forms of the member kinds.
inline nlohmann::json toJson(const std::string& v) { return v; }
inline nlohmann::json toJson(bool v) { return v; }
inline nlohmann::json toJson(std::int64_t v) { return v; }
inline nlohmann::json toJson(double v) { return v; }
inline nlohmann::json toJson(const nlohmann::json& v) { return v; }

template <class T>
nlohmann::json toJson(const std::vector<T>& v);
template <class T>
nlohmann::json toJson(const std::map<std::string, T>& v);
template <class T, std::size_t N>
nlohmann::json toJson(const BoundedList<T, N>& v);

template <class R>
  requires std::is_class_v<R> && requires(nlohmann::json& j, const R& r) { to_json(j, r); }
nlohmann::json toJson(const R& v) {
  nlohmann::json j;
  to_json(j, v);
  return j;
}

template <class T>
nlohmann::json toJson(const std::vector<T>& v) {
  nlohmann::json a = nlohmann::json::array();
  for (const auto& element : v) a.push_back(toJson(element));
  return a;
}

template <class T>
nlohmann::json toJson(const std::map<std::string, T>& v) {
  nlohmann::json o = nlohmann::json::object();
  for (const auto& [key, value] : v) o[key] = toJson(value);
  return o;
}

template <class T, std::size_t N>
nlohmann::json toJson(const BoundedList<T, N>& v) {
  return toJson(v.items);
}

template <class T>
void write(nlohmann::json& j, const char* key, const T& value) {
  // A JSON value member that holds null is left out: no record writes a null.
  if constexpr (std::is_same_v<T, nlohmann::json>) {
    if (value.is_null()) return;
  }
  j[key] = toJson(value);
}

template <class T>
void write(nlohmann::json& j, const char* key, const std::optional<T>& value) {
  if (value.has_value()) write(j, key, *value);
}

}  // namespace talvoro::sdk::detail
