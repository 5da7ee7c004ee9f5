// The WebSocket's library side as a module: Boost.Beast's code and the TLS
// libraries are opened with the first connection, not at the program's
// start. Its one entry point hands out the event loop's calls and makes the
// transports of beast_transport.h on such a loop.
#pragma once

#include <cstddef>
#include <functional>

#include "platform/websocket/beast_transport.h"

namespace talvoro::websocket::detail {

struct TransportModule {
  // A new event loop the caller frees with `freeLoop`.
  void* (*makeLoop)();
  void (*freeLoop)(void* loop);
  void (*post)(void* loop, std::function<void()> work);
  void (*run)(void* loop);
  void (*stop)(void* loop);
  // A new transport on `loop` the caller owns.
  Transport* (*makeTransport)(void* loop, bool secure, std::size_t maxMessage);
  int (*caBundleLoads)();
};

inline constexpr char kTransportModuleEntry[] = "talvoro_websocket_transport_module";

}  // namespace talvoro::websocket::detail

extern "C" talvoro::websocket::detail::TransportModule const* talvoro_websocket_transport_module();
