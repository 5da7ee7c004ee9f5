// The spatial engine's output streams on the device hub. Without a provider
// set by the program, the engine plays on the process's one hub on SDL, mixed
// with every other sound of the program: a driver that gives a process a
// single device (SDL's dummy and disk drivers) still plays them all.
#include "audio/spatial/hub_output.h"

#include <spdlog/spdlog.h>

#include "audio/spatial/engine_state.h"
#include "platform/audio/hub.h"

namespace talvoro::spatial {

namespace {

class HubDevice : public OutputDevice {
 public:
  HubDevice(std::unique_ptr<audio::OutputStream> stream, std::uint32_t period, std::string backend)
      : stream(std::move(stream)), period(period), backend(std::move(backend)) {}
  ~HubDevice() override { stream->stop(); }
  bool start() override { return stream->start(); }
  OutputDeviceFacts facts() const override {
    return {stream->deviceFormat().sampleRate, period, 2, backend};
  }

 private:
  std::unique_ptr<audio::OutputStream> stream;
  std::uint32_t period;
  std::string backend;
};

class HubOutput : public OutputProvider {
 public:
  HubOutput(std::shared_ptr<audio::Hub> hub, std::string backend) : hub(std::move(hub)), backend(std::move(backend)) {}

  std::optional<std::vector<OutputDeviceName>> list() override {
    auto devices = hub->devices(audio::DeviceKind::playback);
    if (!devices) return std::nullopt;
    std::vector<OutputDeviceName> names;
    names.reserve(devices->size());
    for (auto const& d : *devices) names.push_back({d.name, d.isDefault});
    return names;
  }

  std::unique_ptr<OutputDevice> open(std::string const& name, std::uint32_t rate, std::uint32_t period,
                                     Callback callback) override {
    std::optional<audio::DeviceId> id;
    if (!name.empty()) id = audio::DeviceId{name};
    auto stream = hub->openOutput(id, audio::StreamFormat{rate, 2},
                                  [cb = std::move(callback)](float* out, std::size_t frames) {
                                    cb(out, static_cast<std::uint32_t>(frames));
                                  });
    if (!stream) {
      spdlog::warn("audio: spatial engine could not open output \"{}\": {}", name, stream.error().message);
      return nullptr;
    }
    return std::make_unique<HubDevice>(std::move(stream).value(), period, backend);
  }

 private:
  std::shared_ptr<audio::Hub> hub;
  std::string backend;
};

}  // namespace

std::shared_ptr<OutputProvider> makeHubOutput(std::shared_ptr<audio::Hub> hub, std::string backend) {
  return std::make_shared<HubOutput>(std::move(hub), std::move(backend));
}

std::shared_ptr<OutputProvider> sa_default_output_provider() {
  // The process's hub lives as long as the process: the provider only borrows it.
  static std::shared_ptr<OutputProvider> provider =
      makeHubOutput(std::shared_ptr<audio::Hub>(&audio::defaultHub(), [](audio::Hub*) {}), "sdl");
  return provider;
}

}  // namespace talvoro::spatial
