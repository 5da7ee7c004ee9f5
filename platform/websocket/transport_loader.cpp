// The event loop and transports of beast_transport.h from the transport
// module, opened with the first connection. Without the module a loop runs
// nothing and no transport is made; the connection says so.
#include "base/module.h"
#include "platform/websocket/beast_transport.h"
#include "platform/websocket/transport_module.h"

namespace talvoro::websocket::detail {
namespace {

TransportModule const* transportModule() {
  static TransportModule const* const module = moduleTable<TransportModule>(
      "libplatform_websocket_beast.so", TALVORO_WEBSOCKET_TRANSPORT_MODULE, kTransportModuleEntry);
  return module;
}

}  // namespace

struct Loop::State {
  explicit State(TransportModule const& module) : module(module), loop(module.makeLoop()) {}
  ~State() { module.freeLoop(loop); }
  State(State const&) = delete;
  State& operator=(State const&) = delete;

  TransportModule const& module;
  void* loop;
};

Loop::Loop() {
  if (auto const* module = transportModule()) impl = std::make_unique<State>(*module);
}

Loop::~Loop() = default;

void Loop::post(std::function<void()> work) {
  if (impl) impl->module.post(impl->loop, std::move(work));
}

void Loop::run() {
  if (impl) impl->module.run(impl->loop);
}

void Loop::stop() {
  if (impl) impl->module.stop(impl->loop);
}

std::unique_ptr<Transport> makeTransport(Loop& loop, bool secure, std::size_t maxMessage) {
  if (!loop.impl) return nullptr;
  return std::unique_ptr<Transport>(loop.impl->module.makeTransport(loop.impl->loop, secure, maxMessage));
}

int caBundleLoads() {
  auto const* module = transportModule();
  return module != nullptr ? module->caBundleLoads() : 0;
}

}  // namespace talvoro::websocket::detail
