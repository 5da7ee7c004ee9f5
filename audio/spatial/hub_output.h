// The spatial engine's output on the device hub: one stereo float stream at
// the engine's rate on the chosen device.
#pragma once

#include <memory>
#include <string>

#include "audio/spatial/output.h"

namespace talvoro::audio {
class Hub;
}

namespace talvoro::spatial {

// `backend` names the hub's backend in the device statistics.
std::shared_ptr<OutputProvider> makeHubOutput(std::shared_ptr<audio::Hub> hub, std::string backend);

// Where the next sa_init opens its output: the program passes the output on
// its one hub before starting the engine; null goes back to the process's
// hub on SDL (audio::defaultHub).
void sa_set_output_provider(std::shared_ptr<OutputProvider> provider);

}  // namespace talvoro::spatial
