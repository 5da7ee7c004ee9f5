// The network link to a room host: not wired yet.
#include <stdexcept>

#include "platform/liveroom/transport.h"

namespace talvoro::liveroom::detail {

std::unique_ptr<Link> makeNetworkLink() { throw std::runtime_error("network rooms are not available"); }

}  // namespace talvoro::liveroom::detail
