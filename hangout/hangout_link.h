// What the session's owners share to send requests about the hangout the
// user is in: the client, the hangout's id and state as the session keeps
// them, the scope of the answers owed to this hangout (renewed when it
// ends), and the voice that tells how they went.
#pragma once

#include <cstdint>
#include <string>

namespace talvoro {
class CancelScope;
}
namespace talvoro::api {
class ApiClient;
}
namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::hangout {

enum class HangoutState : std::int32_t { Idle = 0, Joining = 1, Connected = 2, Reconnecting = 3 };

struct HangoutLink {
  api::ApiClient& api;
  a11y::Announcer& announcer;
  std::string const& id;
  HangoutState const& state;
  CancelScope const& joined;

  void say(std::string const& text) const;
  void reply(std::string const& text) const;
};

}  // namespace talvoro::hangout
