// The hub's backend over SDL2's audio devices, built as the SDL module. SDL is
// started on first use, with its signal handlers switched off so SIGINT and
// SIGTERM stay ours.
#include <SDL.h>

#include <cstring>
#include <mutex>

#include "platform/audio/hub.h"
#include "platform/audio/sdl_module.h"

namespace talvoro::audio {
namespace {

class SdlDevice : public BackendDevice {
 public:
  SdlDevice(DeviceKind kind, DeviceCallback callback) : kind(kind), callback(std::move(callback)) {}
  ~SdlDevice() override {
    if (id != 0) SDL_CloseAudioDevice(id);
  }

  bool open(std::string const& name) {
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &SdlDevice::trampoline;
    want.userdata = this;
    SDL_AudioSpec have{};
    id = SDL_OpenAudioDevice(name.empty() ? nullptr : name.c_str(), kind == DeviceKind::capture ? 1 : 0, &want,
                             &have,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE |
                                 SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (id == 0) return false;
    fmt = StreamFormat{static_cast<std::uint32_t>(have.freq), have.channels};
    period = have.samples;
    return true;
  }

  StreamFormat format() const override { return fmt; }
  std::size_t periodFrames() const override { return period; }
  void lock() override { SDL_LockAudioDevice(id); }
  void unlock() override { SDL_UnlockAudioDevice(id); }
  void run() override { SDL_PauseAudioDevice(id, 0); }
  bool lost() const override { return SDL_GetAudioDeviceStatus(id) == SDL_AUDIO_STOPPED; }

 private:
  static void SDLCALL trampoline(void* user, Uint8* stream, int len) {
    auto* self = static_cast<SdlDevice*>(user);
    std::size_t const frameBytes = sizeof(float) * self->fmt.channels;
    if (self->kind == DeviceKind::playback) std::memset(stream, 0, static_cast<std::size_t>(len));
    // SDL hands F32 buffers aligned for floats.
    self->callback(reinterpret_cast<float*>(stream), static_cast<std::size_t>(len) / frameBytes);
  }

  DeviceKind kind;
  DeviceCallback callback;
  SDL_AudioDeviceID id = 0;
  StreamFormat fmt;
  std::size_t period = 0;
};

class SdlBackend : public Backend {
 public:
  std::optional<std::vector<DeviceInfo>> enumerate(DeviceKind kind) override {
    if (!ready()) return std::nullopt;
    int const capture = kind == DeviceKind::capture ? 1 : 0;
    int const count = SDL_GetNumAudioDevices(capture);
    std::vector<DeviceInfo> devices;
    if (count < 0) return devices;  // the driver lists nothing explicitly (dummy, disk)
    std::string defaultName;
    char* name = nullptr;
    SDL_AudioSpec spec{};
    if (SDL_GetDefaultAudioInfo(&name, &spec, capture) == 0 && name) {
      defaultName = name;
      SDL_free(name);
    }
    for (int i = 0; i < count; ++i) {
      char const* deviceName = SDL_GetAudioDeviceName(i, capture);
      if (!deviceName) continue;
      DeviceInfo info{deviceName, false};
      info.isDefault = !defaultName.empty() && info.name == defaultName;
      devices.push_back(std::move(info));
    }
    return devices;
  }

  std::unique_ptr<BackendDevice> open(DeviceKind kind, std::string const& name, DeviceCallback callback) override {
    if (!ready()) return nullptr;
    auto device = std::make_unique<SdlDevice>(kind, std::move(callback));
    if (!device->open(name)) return nullptr;
    return device;
  }

 private:
  bool ready() {
    if (SDL_WasInit(SDL_INIT_AUDIO) != 0) return true;
    // Without this hint SDL's event subsystem, which audio starts, would take
    // SIGINT and SIGTERM away from the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Capture lists hold the monitors of the outputs too, so a hangout can
    // send what another program plays by capturing its output's monitor.
    SDL_SetHint(SDL_HINT_AUDIO_INCLUDE_MONITORS, "1");
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  }
};

std::shared_ptr<Backend> makeSdlDevices() { return std::make_shared<SdlBackend>(); }

}  // namespace
}  // namespace talvoro::audio

extern "C" __attribute__((visibility("default"))) talvoro::audio::SdlModule const* talvoro_sdl_module() {
  static talvoro::audio::SdlModule const module{&talvoro::audio::makeSdlDevices, &SDL_NewAudioStream,
                                                &SDL_FreeAudioStream,          &SDL_AudioStreamPut,
                                                &SDL_AudioStreamGet,           &SDL_AudioStreamAvailable,
                                                &SDL_AudioStreamClear,         &SDL_GetError};
  return &module;
}
