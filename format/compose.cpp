/*
 * Builds the list of places a pondle can go and writes the chosen one into a create request. A
 * target's kind decides how its id is read, as a zone slug or a bubble's public id, so the two
 * must travel together from composeTargets to applyComposeTarget.
 */
#include "format/compose.h"

#include <algorithm>

#include "format/text.h"

namespace talvoro::format {

std::vector<ComposeTarget> composeTargets(const std::vector<sdk::models::Zone>& zones,
                                          const std::vector<sdk::models::Bubble>& bubbles) {
  std::vector<const sdk::models::Zone*> open;
  for (const auto& zone : zones) {
    // A zone that doesn't say whether posting is allowed counts as open.
    if (zone.can_post.value_or(true)) open.push_back(&zone);
  }
  // Sorts pointers, so the caller's zones keep their order. Names compare byte by byte, which puts
  // "Zoo" before "art".
  std::stable_sort(open.begin(), open.end(),
                   [](const auto* a, const auto* b) { return a->name < b->name; });

  std::vector<ComposeTarget> targets;
  auto zoneTarget = [](const sdk::models::Zone& zone) {
    return ComposeTarget{ComposeTarget::ZoneTarget, zone.slug, cleanDisplayText(zone.name)};
  };
  const auto pondles = std::find_if(open.begin(), open.end(),
                                    [](const auto* zone) { return zone->slug == "pondles"; });
  if (pondles != open.end()) targets.push_back(zoneTarget(**pondles));
  for (const auto& bubble : bubbles) {
    if (!bubble.my_role) continue;
    targets.push_back(
        {ComposeTarget::BubbleTarget, bubble.public_id, cleanDisplayText(bubble.name) + " bubble"});
  }
  for (const auto* zone : open) {
    if (zone->slug != "pondles") targets.push_back(zoneTarget(*zone));
  }
  return targets;
}

// Bubbles come first when the pondles zone isn't open: with two bubbles and then a zone, this
// gives 2.
std::optional<std::size_t> defaultComposeTarget(const std::vector<ComposeTarget>& targets) {
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (targets[i].kind == ComposeTarget::ZoneTarget) return i;
  }
  return std::nullopt;
}

void applyComposeTarget(sdk::models::CreatePondleRequest& request, const ComposeTarget& target,
                        const std::string& visibility) {
  // Each branch clears the other's fields, so a request reused after a change of target carries
  // nothing over. `visibility` is ignored for a bubble.
  if (target.kind == ComposeTarget::BubbleTarget) {
    request.bubble_id = target.id;
    request.visibility.reset();
    request.zone_slug.reset();
  } else {
    request.bubble_id.reset();
    request.visibility = visibility;
    request.zone_slug = target.id;
  }
}

}  // namespace talvoro::format
