#include "tools/localservice/answers.h"

#include "tools/localservice/world.h"

namespace talvoro::localservice {

Reply signInFirst(std::string message) { return Reply::error(401, "UNAUTHORIZED", std::move(message)); }

Router::Handler signedIn(World& world, CallerHandler handler, std::string message) {
  return [&world, handler = std::move(handler), message = std::move(message)](
             RecordedRequest const& request, PathParams const& params) -> std::optional<Reply> {
    auto const caller = world.caller(request);
    if (!caller) return signInFirst(message);
    return handler(*caller, request, params);
  };
}

}  // namespace talvoro::localservice
