// The speed stretcher's library as a module: sonic is opened with the first
// pondle played at another speed than 1×, not at the program's start. Its one
// entry point hands out sonic's own calls.
#pragma once

#include <sonic.h>

namespace talvoro::audio {

struct StretchModule {
  decltype(&::sonicCreateStream) sonicCreateStream;
  decltype(&::sonicDestroyStream) sonicDestroyStream;
  decltype(&::sonicSetSpeed) sonicSetSpeed;
  decltype(&::sonicSamplesAvailable) sonicSamplesAvailable;
  decltype(&::sonicReadFloatFromStream) sonicReadFloatFromStream;
  decltype(&::sonicWriteFloatToStream) sonicWriteFloatToStream;
  decltype(&::sonicFlushStream) sonicFlushStream;
};

inline constexpr char kStretchModuleEntry[] = "talvoro_audio_stretch_module";

}  // namespace talvoro::audio

extern "C" talvoro::audio::StretchModule const* talvoro_audio_stretch_module();
