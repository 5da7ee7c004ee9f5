// Version numbers of manifests, install descriptions and the running program:
// up to four numeric parts, optional pre-release identifiers, an optional
// build part that is checked and then ignored.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brixupdate {

class Version {
 public:
  // Empty when the text is not a valid version.
  static std::optional<Version> parse(std::string_view text);

  std::string const& text() const { return text_; }
  std::array<std::uint64_t, 4> const& numbers() const { return numbers_; }
  std::vector<std::string> const& preRelease() const { return preRelease_; }

  // Orders by value; the text is never compared.
  friend std::strong_ordering operator<=>(Version const& a, Version const& b);
  friend bool operator==(Version const& a, Version const& b) {
    return (a <=> b) == std::strong_ordering::equal;
  }

 private:
  Version() = default;

  std::string text_;
  std::array<std::uint64_t, 4> numbers_{};
  std::vector<std::string> preRelease_;
};

}  // namespace brixupdate
