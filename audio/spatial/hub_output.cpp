// The program's output provider: none until the device hub is wired.
#include "audio/spatial/engine_state.h"

namespace talvoro::spatial {

std::shared_ptr<OutputProvider> sa_default_output_provider() {
  return nullptr;
}

}  // namespace talvoro::spatial
