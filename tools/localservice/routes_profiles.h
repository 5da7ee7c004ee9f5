// The local API's people: profiles, counts and relationships, follows and
// follow requests, blocks, the followers and following lists, pins, the
// user's own photo with its review, and profile edits. Per-user state is
// keyed by the caller's id.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/localservice/api_server.h"
#include "tools/localservice/image_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

// Whether photo uploads are "open", "paused" or "closed" comes from the
// environment variable TALVORO_AVATAR_UPLOADS (open when unset).
// Gives how many follow requests wait for a user's answer (call with the
// world's mutex held).
std::function<std::int64_t(std::string const& userId)> addProfileRoutes(ApiServer& api, World& world,
                                                                         ImageServer& images);

}  // namespace talvoro::localservice
