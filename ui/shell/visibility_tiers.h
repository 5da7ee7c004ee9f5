// The five audiences a pondle can have: the key the service knows, the label
// of the choice item and the sentence that describes it.
#pragma once

#include <array>
#include <string>

namespace talvoro::ui {

struct VisibilityTier {
  char const* key;
  char const* label;
  char const* description;
};

inline constexpr std::array<VisibilityTier, 5> kVisibilityTiers{{
    {"public", "Public", "Anyone can see and discover your pondle"},
    {"authenticated", "Logged-in users", "Only people signed in to Talvoro can see your pondle"},
    {"followers", "Followers", "Only your followers can see your pondle"},
    {"unlisted", "Unlisted", "Only people with the link can see your pondle"},
    {"private", "Private", "Only you can see your pondle"},
}};

// The row of the tier with exactly this key; 0 (public) for any other text.
int visibilityIndex(std::string const& key);

// Whether the text is one of the five keys, byte for byte.
bool isVisibilityKey(std::string const& key);

// The row for a choice's selection: below 0 (nothing selected) is row 0.
VisibilityTier const& visibilityAt(int selection);

}  // namespace talvoro::ui
