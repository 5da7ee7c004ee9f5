#pragma once
// The places a new pondle can be published and the choice written into the
// create request.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sdk/models/Bubble.h"
#include "sdk/models/CreatePondleRequest.h"
#include "sdk/models/Zone.h"

namespace talvoro::format {

struct ComposeTarget {
  enum Kind : std::int32_t { ZoneTarget = 0, BubbleTarget = 1 };
  Kind kind = ZoneTarget;
  std::string id;     // the zone's slug or the bubble's public id
  std::string label;  // the spoken name
};

// The pondles zone first, then the user's bubbles, then the other zones by name.
std::vector<ComposeTarget> composeTargets(const std::vector<sdk::models::Zone>& zones,
                                          const std::vector<sdk::models::Bubble>& bubbles);

// Index of the first zone target, or none.
std::optional<std::size_t> defaultComposeTarget(const std::vector<ComposeTarget>& targets);

// Writes the chosen target into the create request.
void applyComposeTarget(sdk::models::CreatePondleRequest& request, const ComposeTarget& target,
                        const std::string& visibility);

}  // namespace talvoro::format
