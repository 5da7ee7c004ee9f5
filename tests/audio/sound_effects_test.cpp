#include "audio/sound_effects.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "audio/devices.h"
#include "audio/sound_decode.h"
#include "audio/sound_pack.h"
#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/tone_parts.h"
#include "tests/audio/wav.h"
#include "tests/support/captured_log.h"

// A layout copy first frees what its target held, so a target never set
// (whatever the stack held before) could be freed as a channel map. Every
// copy in this program passes here on its way to FFmpeg's own and counts
// the targets that hold no layout order at all.
namespace {
std::atomic<int> unsetLayoutTargets{0};
}

extern "C" int av_channel_layout_copy(AVChannelLayout* dst, AVChannelLayout const* src) {
  using Copy = int (*)(AVChannelLayout*, AVChannelLayout const*);
  static auto const real = reinterpret_cast<Copy>(dlsym(RTLD_NEXT, "av_channel_layout_copy"));
  unsigned order = 0;  // read as bytes: an unset one is no valid order value
  std::memcpy(&order, &dst->order, sizeof order);
  if (order > AV_CHANNEL_ORDER_AMBISONIC) ++unsetLayoutTargets;
  return real(dst, src);
}

namespace talvoro::audio {
namespace {

using testing::CapturedLog;
using testing::steadyWav;
using Kind = DeviceKind;

float peakOf(std::vector<float> const& samples) {
  float peak = 0;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

class SoundEffectsTest : public ::testing::Test {
 protected:
  SoundEffectsTest() { setOutputDevice(""); }
  ~SoundEffectsTest() override { setOutputDevice(""); }

  std::shared_ptr<ManualBackend> backend = std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {Kind::playback, "Speakers", true, {48000, 2}, 256},
      {Kind::playback, "Headset", false, {44100, 2}, 256},
  });
  Hub hub{backend};
};

TEST_F(SoundEffectsTest, NothingOpensBeforeTheFirstPlay) {
  {
    SoundEffects effects(hub);
  }
  EXPECT_EQ(backend->openings(), 0u);
  SoundEffects effects(hub);
  ASSERT_TRUE(effects.play(steadyWav(0.5f, 4800), 1));
  EXPECT_EQ(backend->openings(), 1u);
  auto const out = backend->pull("", 2400);
  EXPECT_NEAR(out[0], 0.5f, 0.01f);
  EXPECT_NEAR(out[1], 0.5f, 0.01f);  // a mono sound reaches both channels
}

TEST_F(SoundEffectsTest, VolumeIsLimitedToZeroToOne) {
  struct Case {
    float volume;
    float level;
  };
  for (auto const& c : {Case{1.7f, 0.5f}, Case{0.5f, 0.25f}, Case{-0.5f, 0.0f}}) {
    SoundEffects effects(hub);
    EXPECT_TRUE(effects.play(steadyWav(0.5f, 4800), c.volume)) << c.volume;
    EXPECT_NEAR(peakOf(backend->pull("", 2400)), c.level, 0.01f) << c.volume;
  }
}

TEST_F(SoundEffectsTest, BytesThatDoNotDecodeAreRefused) {
  std::vector<unsigned char> const ogg{'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4};
  auto damaged = steadyWav(0.5f, 4800);
  damaged.resize(30);
  SoundEffects effects(hub);
  for (auto const& bytes : {std::vector<unsigned char>{}, ogg, damaged, std::vector<unsigned char>(500, 'x')}) {
    CapturedLog log;
    EXPECT_FALSE(effects.play(bytes, 1));
    EXPECT_EQ(log.count("[warning] sounds: a sound didn't decode: "), 1) << log.text();
  }
  EXPECT_EQ(effects.heldSounds(), 0u);
  EXPECT_TRUE(effects.play(steadyWav(0.25f, 480), 1));  // others are unaffected
}

TEST_F(SoundEffectsTest, TenSoundsMixAndAreFreedOnceTheyEnd) {
  SoundEffects effects(hub);
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(effects.play(steadyWav(0.05f, 960), 1));
  EXPECT_EQ(effects.heldSounds(), 10u);
  auto const out = backend->pull("", 480);
  EXPECT_NEAR(out[0], 0.5f, 0.02f);  // all ten at once
  backend->pull("", 960);           // they end
  ASSERT_TRUE(effects.play(steadyWav(0.05f, 960), 1));
  EXPECT_EQ(effects.heldSounds(), 1u);
}

TEST_F(SoundEffectsTest, SoundsBeyondTheMixersRoomAreDroppedAtOnce) {
  SoundEffects effects(hub);
  auto const bytes = steadyWav(0.01f, 4800);
  int started = 0;
  for (int i = 0; i < 70; ++i) started += effects.play(bytes, 1) ? 1 : 0;
  EXPECT_EQ(started, 64);
  EXPECT_EQ(effects.heldSounds(), 64u);  // the refused ones are not kept for a sweep that never comes
  backend->pull("", 9600);
  ASSERT_TRUE(effects.play(bytes, 1));
  EXPECT_EQ(effects.heldSounds(), 1u);
}

TEST_F(SoundEffectsTest, AnotherOutputCutsOffAndReopens) {
  SoundEffects effects(hub);
  ASSERT_TRUE(effects.play(steadyWav(0.5f, 48000), 1));
  EXPECT_TRUE(backend->isOpen(Kind::playback, ""));
  setOutputDevice("Headset");
  ASSERT_TRUE(effects.play(steadyWav(0.25f, 4410), 1));
  EXPECT_FALSE(backend->isOpen(Kind::playback, ""));  // the first sound was cut off with its stream
  EXPECT_TRUE(backend->isOpen(Kind::playback, "Headset"));
  EXPECT_EQ(effects.heldSounds(), 1u);
  EXPECT_NEAR(peakOf(backend->pull("Headset", 2205)), 0.25f, 0.02f);
}

TEST_F(SoundEffectsTest, ALostDeviceIsReopenedOnTheNextPlay) {
  SoundEffects effects(hub);
  ASSERT_TRUE(effects.play(steadyWav(0.5f, 48000), 1));
  backend->lose(Kind::playback, "");
  ASSERT_TRUE(effects.play(steadyWav(0.25f, 4800), 1));
  EXPECT_EQ(backend->openings(), 2u);
  EXPECT_NEAR(peakOf(backend->pull("", 2400)), 0.25f, 0.02f);
}

TEST_F(SoundEffectsTest, AnOutputThatFailedIsNotTriedAgainUntilTheChoiceChanges) {
  backend->setAvailable(false);
  SoundEffects effects(hub);
  CapturedLog log;
  EXPECT_FALSE(effects.play(steadyWav(0.5f, 480), 1));
  backend->setAvailable(true);
  EXPECT_FALSE(effects.play(steadyWav(0.5f, 480), 1));
  EXPECT_EQ(log.count("[warning] sounds: the output didn't open: "), 1);
  EXPECT_EQ(backend->openings(), 0u);
  setOutputDevice("Headset");
  EXPECT_TRUE(effects.play(steadyWav(0.5f, 480), 1));
  setOutputDevice("");  // the one that failed, after another
  EXPECT_TRUE(effects.play(steadyWav(0.5f, 480), 1));
  EXPECT_TRUE(backend->isOpen(Kind::playback, ""));
}

TEST_F(SoundEffectsTest, DestroyingStopsEverySoundAtOnce) {
  {
    SoundEffects effects(hub);
    ASSERT_TRUE(effects.play(steadyWav(0.5f, 48000), 1));
    ASSERT_TRUE(effects.play(steadyWav(0.5f, 48000), 1));
    EXPECT_TRUE(backend->isOpen(Kind::playback, ""));
  }
  EXPECT_FALSE(backend->isOpen(Kind::playback, ""));
}

TEST_F(SoundEffectsTest, TwoInstancesHaveTheirOwnStreams) {
  SoundEffects a(hub);
  SoundEffects b(hub);
  ASSERT_TRUE(a.play(steadyWav(0.25f, 4800), 1));
  ASSERT_TRUE(b.play(steadyWav(0.25f, 4800), 1));
  EXPECT_NEAR(peakOf(backend->pull("", 2400)), 0.5f, 0.02f);
}

std::vector<unsigned char> sample(char const* name) {
  std::string const bytes = testing::sampleBytes(name);
  return {bytes.begin(), bytes.end()};
}

// Channels and rate may change between frames, or differ from the header:
// each frame is converted as it is.
TEST(SoundDecode, EveryFrameIsTakenWithItsOwnLayoutFormatAndRate) {
  struct Case {
    char const* file;
    std::vector<testing::TonePart> parts;
  };
  Case const cases[] = {
      {"stereo_mono_stereo.mp3", {{0.08, 0.28, 440}, {0.42, 0.66, 660}, {0.76, 0.98, 440}}},
      {"header_5_channels.flac", {{0.02, 0.18, 440}}},
  };
  for (auto const& c : cases) {
    auto const sound = decodeSound(sample(c.file), 48000, 2);
    ASSERT_TRUE(sound.ok()) << c.file << ": " << sound.error().message;
    EXPECT_EQ(sound.value().samples.size(), sound.value().frames * 2) << c.file;
    testing::expectTones(sound.value().samples, 2, 48000, c.parts, c.file);
  }
}

TEST(SoundDecode, HeadersNoSoundHasAndFilesThatDecodeToNothingAreRefused) {
  // At 1 Hz, 100 samples would become 100 seconds at 48 kHz.
  for (char const* file : {"rate_1hz.wav", "garbage_after_100.flac", "header_inverted.flac"}) {
    auto const sound = decodeSound(sample(file), 48000, 2);
    EXPECT_FALSE(sound.ok()) << file << " gave " << sound.value().frames << " frames";
  }
}

// Each decode sets up its channel layouts afresh, whatever the stack held.
TEST(SoundDecode, SoundsOfEveryKindDecodeOneAfterAnother) {
  auto const built = [](char const* name) {
    std::string const bytes = testing::fixtureBytes(name);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
  };
  std::vector<std::vector<unsigned char>> const sounds = {
      testing::toneWav(440, 0.1),
      testing::makeWav(44100, 2, 4410, [](std::uint32_t, int c) { return c == 0 ? 0.5f : -0.5f; }),
      built("tone.flac"),
      built("tone.mp3"),
  };
  unsetLayoutTargets = 0;
  for (int round = 0; round < 3; ++round) {
    for (auto const& bytes : sounds) {
      auto const sound = decodeSound(bytes, 48000, 2);
      ASSERT_TRUE(sound.ok()) << round;
      EXPECT_GT(sound.value().frames, 4000u) << round;
    }
  }
  EXPECT_EQ(unsetLayoutTargets.load(), 0);
}

// The sounds the build makes (audio/sounds/make_sounds.sh) each peak at
// -3 dBFS, as the script says: a take that came out louder or softer than
// its sound's other take shows here.
TEST(SoundDecode, EverySoundOfTheBuiltPackPeaksAtMinus3Dbfs) {
  auto const built = std::filesystem::path(std::getenv("TALVORO_BINARY_DIR")) / "Resources" / "sounds.pak";
  SoundPack pack(built, [] { return appSoundPackKey(); });
  std::size_t checked = 0;
  for (auto const& name : pack.names("")) {
    if (!name.ends_with(".wav") && !name.ends_with(".flac")) continue;
    SCOPED_TRACE(name);
    auto const bytes = pack.read(name);
    ASSERT_TRUE(bytes.has_value());
    auto const sound = decodeSound(*bytes, 48000, 1);
    ASSERT_TRUE(sound.ok());
    EXPECT_NEAR(20 * std::log10(peakOf(sound.value().samples)), -3.0, 0.1);
    ++checked;
  }
  EXPECT_EQ(checked, 3u + 7u + 26u) << "the notification sounds, the earcons and the game takes";
}

}  // namespace
}  // namespace talvoro::audio
