// Ogg Opus bytes decode through opusfile at 48 kHz and are converted to the
// engine's rate; other formats fall through to FFmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/spatial/decoder.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/audio/spatial/opus_bytes.h"
#include "tests/audio/tone_parts.h"

namespace talvoro::spatial {
namespace {

TEST(SpatialDecoder, OggOpusDecodesThroughOpusfileAtTheEngineRate) {
  auto const tone = testing::sine(48000, 1, 440, 0.5f, 48000);
  std::string const bytes = testing::opusBytes(tone);
  ASSERT_FALSE(bytes.empty());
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

std::vector<float> readAll(Decoder& d) {
  std::vector<float> all;
  std::vector<float> chunk(4096 * static_cast<std::size_t>(d.channels()));
  while (std::uint32_t n = d.read(chunk.data(), 4096)) all.insert(all.end(), chunk.begin(), chunk.begin() + n * d.channels());
  return all;
}

// Frames, or links of a chained Ogg stream, that differ from one another or
// from their header are each converted as they are.
TEST(SpatialDecoder, EveryFrameIsTakenWithItsOwnLayoutFormatAndRate) {
  using talvoro::testing::TonePart;
  struct Case {
    char const* file;
    char const* backend;
    std::uint32_t channels;
    std::vector<TonePart> parts;
  };
  Case const cases[] = {
      {"stereo_mono_stereo.mp3", "ffmpeg", 2, {{0.08, 0.28, 440}, {0.42, 0.66, 660}, {0.76, 0.98, 440}}},
      {"header_5_channels.flac", "ffmpeg", 1, {{0.02, 0.18, 440}}},
      // A mono link, then a stereo one folded into mono.
      {"chained_mono_stereo.opus", "opus", 1, {{0.02, 0.18, 440}, {0.22, 0.38, 660}}},
      // Six channels are read as stereo (opusfile's fold doubles six equal ones).
      {"six_channels.opus", "opus", 2, {{0.02, 0.18, 440, 1.0f}}},
  };
  for (auto const& c : cases) {
    auto d = openDecoder(fileBytes(talvoro::testing::sampleFile(c.file)), 48000);
    ASSERT_TRUE(d) << c.file;
    EXPECT_STREQ(d->backend(), c.backend) << c.file;
    ASSERT_EQ(d->channels(), c.channels) << c.file;
    auto const all = readAll(*d);
    EXPECT_FALSE(d->failed()) << c.file;
    talvoro::testing::expectTones(all, c.channels, 48000, c.parts, c.file);
  }
}

TEST(SpatialDecoder, HeadersNoSoundHasAndFilesThatDecodeToNothingAreRefused) {
  // At 1 Hz, 100 samples would become 100 seconds at 48 kHz.
  for (char const* file : {"rate_1hz.wav", "garbage_after_100.flac", "header_inverted.flac"}) {
    EXPECT_FALSE(openDecoder(fileBytes(talvoro::testing::sampleFile(file)), 48000)) << file;
  }
}

TEST(SpatialDecoder, AnOpusEarconLoadsAndPlaysThroughTheEngine) {
  testing::EngineFixture e;
  std::string const bytes = testing::opusBytes(testing::sine(48000, 1, 440, 0.5f, 48000));
  ASSERT_FALSE(bytes.empty());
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
