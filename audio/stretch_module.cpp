// sonic's calls as the speed stretcher's module (stretch_module.h).
#include "audio/stretch_module.h"

// C linkage keeps the name unmangled, so it matches kStretchModuleEntry.
extern "C" __attribute__((visibility("default"))) talvoro::audio::StretchModule const* talvoro_audio_stretch_module() {
  // The pointers are assigned by position: their order must follow StretchModule's fields.
  static talvoro::audio::StretchModule const module{
      &::sonicCreateStream,     &::sonicDestroyStream,       &::sonicSetSpeed,    &::sonicSamplesAvailable,
      &::sonicReadFloatFromStream, &::sonicWriteFloatToStream, &::sonicFlushStream,
  };
  return &module;
}
