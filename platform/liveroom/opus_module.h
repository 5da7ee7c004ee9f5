// The room's voice codec as a module: libopus is opened with the first frame
// a room encodes, decodes or checks, not at the program's start. Its one
// entry point hands out libopus' own calls, the encoder's settings through
// one call that takes an integer.
#pragma once

#include <opus.h>

namespace talvoro::liveroom {

struct OpusModule {
  decltype(&::opus_packet_get_nb_samples) opus_packet_get_nb_samples;
  decltype(&::opus_encoder_create) opus_encoder_create;
  decltype(&::opus_encoder_destroy) opus_encoder_destroy;
  decltype(&::opus_encode) opus_encode;
  decltype(&::opus_decoder_create) opus_decoder_create;
  decltype(&::opus_decoder_destroy) opus_decoder_destroy;
  decltype(&::opus_decode) opus_decode;
  // opus_encoder_ctl with a request that takes one opus_int32.
  int (*setInt)(OpusEncoder* encoder, int request, opus_int32 value);
};

inline constexpr char kOpusModuleEntry[] = "talvoro_liveroom_opus_module";

}  // namespace talvoro::liveroom

extern "C" talvoro::liveroom::OpusModule const* talvoro_liveroom_opus_module();
