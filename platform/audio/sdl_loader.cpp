// SDL in the program: a module, opened by the first listing or opening of a
// device, or the first stream that needs converting.
#include <mutex>

#include "base/module.h"
#include "platform/audio/hub.h"
#include "platform/audio/sdl_module.h"

namespace talvoro::audio {

SdlModule const* sdlModule() {
  static SdlModule const* const module =
      moduleTable<SdlModule>("libplatform_audio_sdl.so", TALVORO_SDL_MODULE, kSdlModuleEntry);
  return module;
}

namespace {

class ModuleBackend : public Backend {
 public:
  std::optional<std::vector<DeviceInfo>> enumerate(DeviceKind kind) override {
    Backend* devices = real();
    if (devices == nullptr) return std::nullopt;
    return devices->enumerate(kind);
  }

  std::unique_ptr<BackendDevice> open(DeviceKind kind, std::string const& name, DeviceCallback callback) override {
    Backend* devices = real();
    if (devices == nullptr) return nullptr;
    return devices->open(kind, name, std::move(callback));
  }

 private:
  // Without the module the audio system is unavailable, as when SDL itself
  // cannot start.
  Backend* real() {
    std::call_once(loaded, [this] {
      if (auto const* module = sdlModule()) backend = module->makeBackend();
    });
    return backend.get();
  }

  std::once_flag loaded;
  std::shared_ptr<Backend> backend;
};

}  // namespace

std::shared_ptr<Backend> makeSdlBackend() { return std::make_shared<ModuleBackend>(); }

}  // namespace talvoro::audio
