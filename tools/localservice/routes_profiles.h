// The local API's people: profiles, counts and relationships, follows and
// follow requests, blocks and the blocked list, the followers and following lists, pins, the
// user's own photo with its review, and profile edits (with who may
// message the user and whether follows need approval). Per-user state is
// keyed by the caller's id.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/localservice/api_server.h"
#include "tools/localservice/image_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {

class ProfileRoutes {
 public:
  virtual ~ProfileRoutes() = default;
  // How many follow requests wait for a user's answer; call with the world's
  // mutex held.
  virtual std::int64_t waitingFor(std::string const& userId) const = 0;
  // The demo set: many followers and fans who ask to follow, pins beyond a
  // plan, and for each new user a follow by the demo people and requests.
  virtual void seedDemo() = 0;
  // Makes `count` people ("u-blocked-1" on) as needed and has the user block them.
  virtual void blockMany(std::string const& userId, int count) = 0;
};

// Adds the routes. Whether photo uploads are "open", "paused" or "closed"
// comes from the environment variable TALVORO_AVATAR_UPLOADS (open when unset).
std::shared_ptr<ProfileRoutes> addProfileRoutes(ApiServer& api, World& world, ImageServer& images);

}  // namespace talvoro::localservice
