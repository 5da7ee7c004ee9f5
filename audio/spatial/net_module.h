// The network reader of streams (net.cpp) as a module the engine opens at
// the first stream read from an address, so libcurl and the libraries it
// brings are not loaded at start: its one entry point hands out the
// reader's functions, which the engine's sa_net_* calls go through.
#pragma once

#include <cstddef>
#include <functional>

#include "audio/spatial/stream.h"

namespace talvoro::spatial {

struct SpatialNetModule {
  sa_net* (*open)(char const* address, bool repeat);
  std::size_t (*read)(sa_net* net, unsigned char* dst, std::size_t n);
  std::size_t (*available)(sa_net const* net);
  bool (*finished)(sa_net const* net);
  bool (*failed)(sa_net const* net);
  void (*close)(sa_net* net);
  void (*setRetryWait)(std::function<void(int delay_ms)> hook);
};

inline constexpr char kSpatialNetModuleEntry[] = "talvoro_spatial_net_module";

}  // namespace talvoro::spatial

extern "C" talvoro::spatial::SpatialNetModule const* talvoro_spatial_net_module();
