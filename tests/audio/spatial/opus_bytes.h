// The Ogg Opus file image of a mono 48 kHz signal, encoded in memory.
#pragma once

#include <opusenc.h>

#include <string>
#include <vector>

namespace talvoro::spatial::testing {

// Empty when the encoder does not start.
inline std::string opusBytes(std::vector<float> const& mono) {
  std::string out;
  OpusEncCallbacks callbacks{
      [](void* user, unsigned char const* ptr, opus_int32 len) {
        static_cast<std::string*>(user)->append(reinterpret_cast<char const*>(ptr), static_cast<std::size_t>(len));
        return 0;
      },
      [](void*) { return 0; }};
  OggOpusComments* comments = ope_comments_create();
  int err = 0;
  OggOpusEnc* enc = ope_encoder_create_callbacks(&callbacks, &out, comments, 48000, 1, 0, &err);
  if (err != OPE_OK || enc == nullptr) {
    ope_comments_destroy(comments);
    return {};
  }
  ope_encoder_write_float(enc, mono.data(), static_cast<int>(mono.size()));
  ope_encoder_drain(enc);
  ope_encoder_destroy(enc);
  ope_comments_destroy(comments);
  return out;
}

}  // namespace talvoro::spatial::testing
