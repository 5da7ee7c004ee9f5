// The recorder's Ogg Opus encoder as a module: libopusenc and libopus are
// opened with the first recording, not at the program's start. Its one entry
// point hands out libopusenc's own calls, the encoder's settings through one
// call that takes an integer.
#pragma once

#include <opus/opusenc.h>

namespace talvoro::audio {

struct EncoderModule {
  decltype(&::ope_comments_create) ope_comments_create;
  decltype(&::ope_comments_add) ope_comments_add;
  decltype(&::ope_comments_destroy) ope_comments_destroy;
  decltype(&::ope_encoder_create_callbacks) ope_encoder_create_callbacks;
  decltype(&::ope_encoder_write_float) ope_encoder_write_float;
  decltype(&::ope_encoder_drain) ope_encoder_drain;
  decltype(&::ope_encoder_destroy) ope_encoder_destroy;
  // ope_encoder_ctl with a request that takes one opus_int32.
  int (*setInt)(OggOpusEnc* encoder, int request, opus_int32 value);
};

inline constexpr char kEncoderModuleEntry[] = "talvoro_audio_encoder_module";

}  // namespace talvoro::audio

extern "C" talvoro::audio::EncoderModule const* talvoro_audio_encoder_module();
