// Ogg Opus bytes decode through opusfile at 48 kHz and are converted to the
// engine's rate; other formats fall through to FFmpeg.
#include <gtest/gtest.h>
#include <opusenc.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/spatial/decoder.h"
#include "tests/audio/spatial/manual_output.h"

namespace talvoro::spatial {
namespace {

std::string opusBytes(std::vector<float> const& mono) {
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
  EXPECT_EQ(err, OPE_OK);
  ope_encoder_write_float(enc, mono.data(), static_cast<int>(mono.size()));
  ope_encoder_drain(enc);
  ope_encoder_destroy(enc);
  ope_comments_destroy(comments);
  return out;
}

TEST(SpatialDecoder, OggOpusDecodesThroughOpusfileAtTheEngineRate) {
  auto const tone = testing::sine(48000, 1, 440, 0.5f, 48000);
  std::string const bytes = opusBytes(tone);
  for (std::uint32_t rate : {48000u, 44100u}) {
    auto d = openDecoder(memoryBytes(bytes.data(), bytes.size()), rate);
    ASSERT_TRUE(d);
    EXPECT_STREQ(d->backend(), "opus");
    EXPECT_EQ(d->channels(), 1u);
    std::vector<float> all;
    std::vector<float> chunk(4096);
    while (std::uint32_t n = d->read(chunk.data(), 4096)) all.insert(all.end(), chunk.begin(), chunk.begin() + n);
    EXPECT_NEAR(static_cast<double>(all.size()), rate, rate * 0.02) << rate;
    EXPECT_NEAR(testing::rms(std::vector<float>(all.begin() + 4000, all.end() - 4000), 0) * std::sqrt(2.0),
                0.5, 0.08);
    EXPECT_TRUE(d->rewind());
    EXPECT_GT(d->read(chunk.data(), 4096), 0u);
  }
}

TEST(SpatialDecoder, WavFallsThroughToFfmpegAndGarbageIsRefused) {
  auto const wav = testing::wavBytes(testing::sine(4800, 2, 440, 0.5f, 48000), 2, 48000);
  auto d = openDecoder(memoryBytes(wav.data(), wav.size()), 48000);
  ASSERT_TRUE(d);
  EXPECT_STREQ(d->backend(), "ffmpeg");
  EXPECT_EQ(d->channels(), 2u);
  std::string const garbage(1000, 'x');
  EXPECT_FALSE(openDecoder(memoryBytes(garbage.data(), garbage.size()), 48000));
  // A playlist that names other inputs is not a format we open.
  std::string const playlist = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\nhttp://127.0.0.1:1/x.wav\n";
  EXPECT_FALSE(openDecoder(memoryBytes(playlist.data(), playlist.size()), 48000));
}

TEST(SpatialDecoder, FlacAndMp3DecodeThroughFfmpegAtTheEngineRate) {
  for (char const* name : {"tone.flac", "tone.mp3"}) {
    auto d = openDecoder(fileBytes(std::string(TALVORO_TEST_SOUNDS) + "/" + name), 48000);
    ASSERT_TRUE(d) << name;
    EXPECT_STREQ(d->backend(), "ffmpeg");
    EXPECT_EQ(d->channels(), 2u);
    std::vector<float> all;
    std::vector<float> chunk(2 * 4096);
    while (std::uint32_t n = d->read(chunk.data(), 4096)) all.insert(all.end(), chunk.begin(), chunk.begin() + 2 * n);
    // Half a second at 44.1 kHz becomes about 24000 frames at 48 kHz (MP3
    // adds its encoder's padding).
    EXPECT_NEAR(static_cast<double>(all.size() / 2), 24000, 2500) << name;
  }
}

TEST(SpatialDecoder, AnOpusEarconLoadsAndPlaysThroughTheEngine) {
  testing::EngineFixture e;
  std::string const bytes = opusBytes(testing::sine(48000, 1, 440, 0.5f, 48000));
  ASSERT_EQ(sa_load_bytes("earcon", bytes.data(), bytes.size()), SA_OK);
  EXPECT_NEAR(static_cast<double>(g_engine.buffers[0].frames), 48000, 1000);
  EXPECT_EQ(g_engine.buffers[0].sample_rate, 48000u);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("earcon", 0, 0, &h, 1, 1), SA_OK);
  auto const out = e.output->pullBlocks(20);
  EXPECT_GT(testing::rms(out, 0, 1024), 0.2);
}

}  // namespace
}  // namespace talvoro::spatial
