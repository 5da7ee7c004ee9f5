// The media controls on the session bus as a module opened when the player
// is first opened, so the program starts without the bus library: the
// module's one entry point opens players.
#pragma once

#include <memory>

#include "platform/mpris/mpris.h"

namespace talvoro::mpris {

struct BusModule {
  std::unique_ptr<Player> (*openPlayer)(Handlers handlers, Clock clock);
};

inline constexpr char kBusModuleEntry[] = "talvoro_mpris_module";

}  // namespace talvoro::mpris

extern "C" talvoro::mpris::BusModule const* talvoro_mpris_module();
