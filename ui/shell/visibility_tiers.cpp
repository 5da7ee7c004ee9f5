/*
 * Looks up rows of kVisibilityTiers by key or selection, with row 0 as the fallback;
 * isVisibilityKey tells a real "public" from that fallback.
 */
#include "ui/shell/visibility_tiers.h"

namespace talvoro::ui {

int visibilityIndex(std::string const& key) {
  for (std::size_t i = 0; i < kVisibilityTiers.size(); ++i) {
    if (key == kVisibilityTiers[i].key) return static_cast<int>(i);
  }
  return 0;
}

bool isVisibilityKey(std::string const& key) {
  for (auto const& tier : kVisibilityTiers) {
    if (key == tier.key) return true;
  }
  return false;
}

VisibilityTier const& visibilityAt(int selection) {
  // Selections 0 to 4 pass; -1 and 5 both give row 0.
  if (selection < 0 || static_cast<std::size_t>(selection) >= kVisibilityTiers.size()) return kVisibilityTiers[0];
  return kVisibilityTiers[static_cast<std::size_t>(selection)];
}

}  // namespace talvoro::ui
