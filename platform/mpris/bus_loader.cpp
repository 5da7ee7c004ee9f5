// The media controls in the program: the bus module is opened with the first
// player.
#include "base/module.h"
#include "platform/mpris/bus_module.h"
#include "platform/mpris/mpris.h"

namespace talvoro::mpris {

std::unique_ptr<Player> openPlayer(Handlers handlers, Clock clock) {
  static BusModule const* const module =
      moduleTable<BusModule>("libplatform_mpris_bus.so", TALVORO_MPRIS_MODULE, kBusModuleEntry);
  // Without the module there are no media controls, as without a session bus.
  if (module == nullptr) return nullptr;
  return module->openPlayer(std::move(handlers), std::move(clock));
}

}  // namespace talvoro::mpris
