// What the API's areas share to read requests and to answer them.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tools/localservice/router.h"
#include "tools/localservice/wire.h"

namespace talvoro::localservice {

class World;

// 401 UNAUTHORIZED.
Reply signInFirst(std::string message = "Sign in first");

// A route for signed-in callers: the handler gets the caller's id; a request
// without one gets signInFirst(message).
using CallerHandler =
    std::function<std::optional<Reply>(std::string const& caller, RecordedRequest const& request, PathParams const& params)>;
Router::Handler signedIn(World& world, CallerHandler handler, std::string message = "Sign in first");

}  // namespace talvoro::localservice
