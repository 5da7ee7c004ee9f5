// The compose window's part of the local API: the zones a pondle may go to, the plan with
// its daily link imports, the posting cool-down, and publishing a pondle.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include <memory>

#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_bubbles.h"
#include "tools/localservice/upload_routes.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

struct ComposeOptions {
  // How long after a publish the next one is refused (429); none in tests
  // unless they ask, a short one in people mode so the countdown is heard.
  std::chrono::seconds coolDown{0};
  // Seconds since 1970; the system clock when empty.
  std::function<std::int64_t()> now;
  // Every new user's plan: links imported per day, and those already used today.
  std::int64_t importsPerDay = 3;
  std::int64_t importsUsed = 1;
};

// People mode posts with a 20-second cool-down, so its countdown can be heard.
ComposeOptions composeOptionsFor(bool people);

// Adds the routes, the plan's limits to GET /summary, and the plan's gate to
// link imports through `uploads`. `bubbles` answers who may post in a bubble
// and the plan's bubble limits.
void addComposeRoutes(ApiServer& api, World& world, UploadRoutes& uploads, std::shared_ptr<BubbleRoutes> bubbles,
                      ComposeOptions options = {});

}  // namespace talvoro::localservice
