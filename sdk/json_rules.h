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
