// libopus' calls as the room's codec module (opus_module.h).
#include "platform/liveroom/opus_module.h"

namespace {

int setInt(OpusEncoder* encoder, int request, opus_int32 value) { return opus_encoder_ctl(encoder, request, value); }

}  // namespace

extern "C" __attribute__((visibility("default"))) talvoro::liveroom::OpusModule const* talvoro_liveroom_opus_module() {
  static talvoro::liveroom::OpusModule const module{
      &::opus_packet_get_nb_samples, &::opus_encoder_create, &::opus_encoder_destroy, &::opus_encode,
      &::opus_decoder_create,        &::opus_decoder_destroy, &::opus_decode,         &setInt,
  };
  return &module;
}
