// The decoders over FFmpeg and opusfile as a module the audio library opens
// on first use, so the program starts without FFmpeg and its many libraries:
// the module's one entry point hands out its decoders.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "audio/sound_decode.h"
#include "audio/stream_decoder.h"

namespace talvoro::audio {

struct CodecModule {
  std::unique_ptr<StreamDecoder> (*makePlatformDecoder)(NetworkOptions const& network);
  std::unique_ptr<StreamDecoder> (*makeOpusFileDecoder)();
  Result<DecodedSound> (*decodeSound)(std::span<unsigned char const> bytes, std::uint32_t sampleRate,
                                      std::uint32_t channels);
};

inline constexpr char kCodecModuleEntry[] = "talvoro_codec_module";

}  // namespace talvoro::audio

extern "C" talvoro::audio::CodecModule const* talvoro_codec_module();
