// The engine's network reader calls, through the reader's module (opened at
// the first stream from an address).
#include "base/module.h"
#include "audio/spatial/net_module.h"

namespace talvoro::spatial {
namespace {

SpatialNetModule const* netModule() {
  static SpatialNetModule const* const module =
      moduleTable<SpatialNetModule>("libaudio_spatial_net.so", TALVORO_SPATIAL_NET_MODULE, kSpatialNetModuleEntry);
  return module;
}

}  // namespace

// Without the module no address can be read, as with an address refused.
sa_net* sa_net_open(char const* address, bool repeat) {
  SpatialNetModule const* module = netModule();
  return module != nullptr ? module->open(address, repeat) : nullptr;
}

// A reader exists only when the module was opened.
std::size_t sa_net_read(sa_net* net, unsigned char* dst, std::size_t n) {
  return net != nullptr ? netModule()->read(net, dst, n) : 0;
}

std::size_t sa_net_available(sa_net const* net) { return net != nullptr ? netModule()->available(net) : 0; }

bool sa_net_finished(sa_net const* net) { return net == nullptr || netModule()->finished(net); }

bool sa_net_failed(sa_net const* net) { return net == nullptr || netModule()->failed(net); }

void sa_net_close(sa_net* net) {
  if (net != nullptr) netModule()->close(net);
}

void sa_net_set_retry_wait(std::function<void(int delay_ms)> hook) {
  if (SpatialNetModule const* module = netModule()) module->setRetryWait(std::move(hook));
}

}  // namespace talvoro::spatial
