// The SDL devices as a module the hub opens on first use, so the program
// starts without SDL and its sound-system libraries: the module's one entry
// point hands out its backend and SDL's audio streams, which convert the
// hub's streams to their devices' rates and layouts.
#pragma once

#include <SDL.h>

#include <memory>

#include "platform/audio/hub.h"

namespace talvoro::audio {

struct SdlModule {
  std::shared_ptr<Backend> (*makeBackend)();
  decltype(&SDL_NewAudioStream) newAudioStream;
  decltype(&SDL_FreeAudioStream) freeAudioStream;
  decltype(&SDL_AudioStreamPut) audioStreamPut;
  decltype(&SDL_AudioStreamGet) audioStreamGet;
  decltype(&SDL_AudioStreamAvailable) audioStreamAvailable;
  decltype(&SDL_AudioStreamClear) audioStreamClear;
  decltype(&SDL_GetError) getError;
};

inline constexpr char kSdlModuleEntry[] = "talvoro_sdl_module";

// The module, opened by the first call; null when it is missing (logged).
SdlModule const* sdlModule();

}  // namespace talvoro::audio

extern "C" talvoro::audio::SdlModule const* talvoro_sdl_module();
