// The codec module's entry point.
#include "audio/codec_module.h"

// The exported C name must equal kCodecModuleEntry. The static table outlives the call, and its
// pointers follow the member order of CodecModule.
extern "C" __attribute__((visibility("default"))) talvoro::audio::CodecModule const* talvoro_codec_module() {
  static talvoro::audio::CodecModule const module{&talvoro::audio::makePlatformDecoder,
                                                  &talvoro::audio::makeOpusFileDecoder,
                                                  &talvoro::audio::decodeSound};
  return &module;
}
