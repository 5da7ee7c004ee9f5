// libopusenc's calls as the recorder's module (encoder_module.h).
#include "audio/encoder_module.h"

namespace {

// ope_encoder_ctl takes variable arguments, so the parameter type here makes sure an opus_int32 is
// passed.
int setInt(OggOpusEnc* encoder, int request, opus_int32 value) { return ope_encoder_ctl(encoder, request, value); }

}  // namespace

// The name must match kEncoderModuleEntry, and the pointers must stay in the order of
// EncoderModule's members.
extern "C" __attribute__((visibility("default"))) talvoro::audio::EncoderModule const* talvoro_audio_encoder_module() {
  static talvoro::audio::EncoderModule const module{
      &::ope_comments_create,     &::ope_comments_add,        &::ope_comments_destroy, &::ope_encoder_create_callbacks,
      &::ope_encoder_write_float, &::ope_encoder_drain,       &::ope_encoder_destroy,  &setInt,
  };
  return &module;
}
