/*
 * Turns one JSON value into a C++ member under two sets of rules. The strict convert() overloads
 * throw a KindError through wrongType() when the kind does not fit, while the lenient() ones
 * return false and borrow convert() only once the kind is known to be numeric. Around them, find()
 * looks a member up and rethrowUnder() puts its key in front of the error text.
 */
#include "sdk/json_rules.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/bounded_json.h"

namespace talvoro::sdk::detail {

namespace {

// What came, in words a person reads.
const char* kindWords(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case nlohmann::json::value_t::string: return "text";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "a number";
    case nlohmann::json::value_t::array: return "a list";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: break;
  }
  return "nothing readable";
}

}  // namespace

void wrongType(const nlohmann::json& v, const char* expected) {
  throw KindError(std::string("expected ") + expected + ", got " + kindWords(v));
}

void convert(const nlohmann::json& v, std::string& out) {
  if (!v.is_string()) wrongType(v, "text");
  out = v.get_ref<const std::string&>();
}

void convert(const nlohmann::json& v, bool& out) {
  if (!v.is_boolean()) wrongType(v, "true or false");
  out = v.get<bool>();
}

void convert(const nlohmann::json& v, std::int64_t& out) {
  // is_number_integer() is also true for unsigned values, so they are excluded here to reach their
  // own branch.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    out = v.get<std::int64_t>();
  } else if (v.is_number_unsigned()) {
    // Keeps the 64-bit pattern: values above the signed range turn negative.
    out = static_cast<std::int64_t>(v.get<std::uint64_t>());
  } else if (v.is_number_float()) {
    // Truncated toward zero; values beyond the 64-bit range saturate instead of
    // overflowing, and NaN reads as 0.
    const double d = v.get<double>();
    // 2^63 is exact as a double but the largest int64 is not, so the upper test is >= against
    // 2^63. The lower test is a plain < because -2^63 itself fits and may go through the cast.
    constexpr double two63 = 9223372036854775808.0;
    if (std::isnan(d)) {
      out = 0;
    } else if (d >= two63) {
      out = std::numeric_limits<std::int64_t>::max();
    } else if (d < -two63) {
      out = std::numeric_limits<std::int64_t>::min();
    } else {
      out = static_cast<std::int64_t>(d);
    }
  } else {
    wrongType(v, "a number");
  }
}

void convert(const nlohmann::json& v, double& out) {
  if (v.is_number_float()) {
    // Unsigned is tested before integer below, since is_number_integer() accepts both and a signed
    // read would turn values above the signed range negative.
    out = v.get<double>();
  } else if (v.is_number_unsigned()) {
    out = static_cast<double>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    out = static_cast<double>(v.get<std::int64_t>());
  } else {
    wrongType(v, "a number");
  }
}

// Copying a value is recursive: one nested deeper than any answer we parse is
// refused rather than copied.
void convert(const nlohmann::json& v, nlohmann::json& out) {
  if (nestedDeeperThan(v, kMaxJsonDepth))
    throw KindError("nested more than " + std::to_string(kMaxJsonDepth) + " levels deep");
  out = v;
}

bool lenient(const nlohmann::json& v, std::string& out) {
  if (!v.is_string()) return false;
  out = v.get_ref<const std::string&>();
  return true;
}

bool lenient(const nlohmann::json& v, bool& out) {
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool lenient(const nlohmann::json& v, std::int64_t& out) {
  // Unsigned values cannot be left to convert(), which wraps: 9223372036854775808 becomes the
  // maximum here but the minimum there.
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    constexpr auto top = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    out = u > top ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(u);
    return true;
  }
  // Past this check only signed and floating numbers remain, so convert() cannot throw; 1.9 gives
  // 1.
  if (!v.is_number()) return false;
  convert(v, out);
  return true;
}

bool lenient(const nlohmann::json& v, double& out) {
  if (!v.is_number()) return false;
  convert(v, out);
  return true;
}

bool lenient(const nlohmann::json& v, nlohmann::json& out) {
  if (nestedDeeperThan(v, kMaxJsonDepth)) return false;
  out = v;
  return true;
}

const nlohmann::json* find(const nlohmann::json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  // A null counts as absent, so a strict "got null" can only come from a list element or a map
  // value. The returned pointer refers into j and is valid only while j keeps that member.
  if (it == j.end() || it->is_null()) return nullptr;
  return &*it;
}

// ParseError is not a KindError, so the catch in an enclosing read() lets it pass and no outer key
// is added. A bad element has no key of its own and is reported under its list's key.
void rethrowUnder(const char* key, const KindError& e) {
  throw ParseError(std::string(key) + ": " + e.what());
}

}  // namespace talvoro::sdk::detail
