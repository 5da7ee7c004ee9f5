/*
 * Parses version text into numbers and pre-release identifiers and orders versions by them. parse
 * peels off a leading v, then the build part, then the pre-release part, and what remains is the
 * dotted number. Its digit limit is what lets the comparison turn identifiers into 64-bit numbers
 * without overflow.
 */
#include "brixupdate/src/core/Version.h"

#include <algorithm>

namespace brixupdate {
namespace {

constexpr std::size_t kMaxText = 64;
constexpr std::size_t kMaxDigits = 18;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), isDigit);
}

// Keeps empty parts, so "1..2" gives three parts and empty text gives one; the callers rely on
// this to refuse them. The parts are views into the given text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t const at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

// A dot-separated list of non-empty [0-9A-Za-z-] identifiers.
bool validIdentifiers(std::string_view s, bool limitNumeric) {
  if (s.empty()) return false;
  for (std::string_view id : split(s, '.')) {
    if (id.empty()) return false;
    for (char c : id) {
      bool const ok = isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    // The limit applies to pre-release identifiers, which are compared as numbers. A build
    // identifier of 30 digits passes, because it is never converted.
    if (limitNumeric && allDigits(id) && id.size() > kMaxDigits) return false;
  }
  return true;
}

std::uint64_t toNumber(std::string_view digits) {
  std::uint64_t value = 0;
  for (char c : digits) value = value * 10 + static_cast<std::uint64_t>(c - '0');
  return value;
}

std::strong_ordering compareIdentifier(std::string const& a, std::string const& b) {
  bool const an = allDigits(a);
  bool const bn = allDigits(b);
  if (an && bn) {
    // At most 18 digits each, so the values fit.
    return toNumber(a) <=> toNumber(b);
  }
  // A numeric identifier sorts below one with letters: 1.0-1 comes before 1.0-alpha.
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  std::size_t const common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto const ca = static_cast<unsigned char>(a[i]);
    auto const cb = static_cast<unsigned char>(b[i]);
    // Compares by byte value, so capitals come first: "RC" is below "alpha".
    if (ca != cb) return ca <=> cb;
  }
  return a.size() <=> b.size();
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  if (text.empty() || text.size() > kMaxText) return std::nullopt;
  std::string_view rest = text;
  if (rest.front() == 'v' || rest.front() == 'V') rest.remove_prefix(1);

  // Cut off before the dash is looked for, since a build part may contain dashes: "1.0+a-b" is a
  // release, not a pre-release.
  if (std::size_t const plus = rest.find('+'); plus != std::string_view::npos) {
    if (!validIdentifiers(rest.substr(plus + 1), false)) return std::nullopt;
    rest = rest.substr(0, plus);
  }
  std::string_view core = rest;
  std::string_view pre;
  bool hasPre = false;
  // Only the first dash separates; later ones belong to the identifiers, so "1.0-rc-1" has the
  // single identifier "rc-1".
  if (std::size_t const dash = rest.find('-'); dash != std::string_view::npos) {
    pre = rest.substr(dash + 1);
    if (!validIdentifiers(pre, true)) return std::nullopt;
    core = rest.substr(0, dash);
    hasPre = true;
  }

  auto const parts = split(core, '.');
  if (parts.size() > 4) return std::nullopt;
  Version v;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!allDigits(parts[i]) || parts[i].size() > kMaxDigits) return std::nullopt;
    v.numbers_[i] = toNumber(parts[i]);
  }
  if (hasPre) {
    for (std::string_view id : split(pre, '.')) v.preRelease_.emplace_back(id);
  }
  // Keeps the text as given, with its v and build part, so equal versions may have different
  // texts.
  v.text_ = std::string(text);
  return v;
}

std::strong_ordering operator<=>(Version const& a, Version const& b) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (a.numbers_[i] != b.numbers_[i]) return a.numbers_[i] <=> b.numbers_[i];
  }
  bool const aRelease = a.preRelease_.empty();
  bool const bRelease = b.preRelease_.empty();
  if (aRelease && bRelease) return std::strong_ordering::equal;
  // A release ranks above its own pre-releases: 2.0 is newer than 2.0-rc.1.
  if (aRelease != bRelease) return aRelease ? std::strong_ordering::greater : std::strong_ordering::less;
  std::size_t const common = std::min(a.preRelease_.size(), b.preRelease_.size());
  for (std::size_t i = 0; i < common; ++i) {
    auto const order = compareIdentifier(a.preRelease_[i], b.preRelease_[i]);
    if (order != std::strong_ordering::equal) return order;
  }
  // When all shared identifiers are equal, the longer list is newer: 1.0-rc comes before 1.0-rc.1.
  return a.preRelease_.size() <=> b.preRelease_.size();
}

}  // namespace brixupdate
