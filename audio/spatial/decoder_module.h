// The spatial engine's decoders over opusfile and FFmpeg as a module the
// engine opens on the first sound it decodes: its one entry point hands out
// the function that opens a decoder.
#pragma once

#include <cstdint>
#include <memory>

#include "audio/spatial/decoder.h"

namespace talvoro::spatial {

struct SpatialDecoderModule {
  std::unique_ptr<Decoder> (*open)(std::unique_ptr<ByteSource> source, std::uint32_t rate);
};

inline constexpr char kSpatialDecoderModuleEntry[] = "talvoro_spatial_decoder_module";

}  // namespace talvoro::spatial

extern "C" talvoro::spatial::SpatialDecoderModule const* talvoro_spatial_decoder_module();
