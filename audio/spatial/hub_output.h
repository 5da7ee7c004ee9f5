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

}  // namespace talvoro::spatial
