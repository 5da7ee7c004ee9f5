// The recorder and the sound effects on SDL's own drivers rather than the
// manual backend: a tone read by the disk driver, and the built pack's app
// sounds on the dummy driver. SDL reads its driver choice once per process,
// so each runs as its own test program.
#include <gtest/gtest.h>
#include <opus/opusfile.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "audio/recorder.h"
#include "audio/sound_effects.h"
#include "audio/sound_pack.h"
#include "platform/audio/hub.h"
#include "tests/support/temp_dir.h"

namespace talvoro::audio {
namespace {

using namespace std::chrono_literals;

std::string driver() {
  char const* d = std::getenv("SDL_AUDIODRIVER");
  return d ? d : "";
}

// Real time: the disk driver paces its reads like a device.
TEST(DeviceDriver, AToneReadThroughTheDiskDriverDecodesBack) {
  if (driver() != "disk") GTEST_SKIP() << "runs under SDL_AUDIODRIVER=disk";
  testing::TempDir dir;
  // Half a second of silence, then a second of tone, as the device's 48 kHz
  // stereo floats; the driver gives silence once the file ends.
  std::vector<float> input;
  for (int f = 0; f < 72000; ++f) {
    float const v = f < 24000 ? 0.0f : 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * f / 48000.0));
    input.push_back(v);
    input.push_back(v);
  }
  auto const raw = dir / "input.raw";
  std::ofstream(raw, std::ios::binary)
      .write(reinterpret_cast<char const*>(input.data()), static_cast<std::streamsize>(input.size() * sizeof(float)));
  setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);

  Recorder recorder;
  auto const file = dir / "disk.opus";
  ASSERT_TRUE(recorder.start(file, {"", true, 1.0f})) << recorder.snapshot().error;
  auto const deadline = std::chrono::steady_clock::now() + 20s;
  while (recorder.snapshot().seconds < 2.0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  recorder.stop();
  ASSERT_EQ(recorder.snapshot().state, Recorder::State::Stopped);

  int error = 0;
  OggOpusFile* opus = op_open_file(file.c_str(), &error);
  ASSERT_NE(opus, nullptr);
  EXPECT_EQ(op_channel_count(opus, -1), 1);
  EXPECT_STREQ(opus_tags_query(op_tags(opus, -1), "ENCODER", 0), "Talvoro Desktop");
  std::vector<float> samples;
  float buffer[5760];
  for (int n; (n = op_read_float(opus, buffer, 5760, nullptr)) > 0;) samples.insert(samples.end(), buffer, buffer + n);
  op_free(opus);
  std::ptrdiff_t first = -1, last = -1;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > 0.05f) {
      if (first < 0) first = static_cast<std::ptrdiff_t>(i);
      last = static_cast<std::ptrdiff_t>(i);
    }
  }
  ASSERT_GE(first, 0);
  EXPECT_NEAR(static_cast<double>(last - first) / 48000.0, 1.0, 0.05);
}

TEST(DeviceDriver, TheBuiltPacksAppSoundsPlayOnTheDummyDriver) {
  if (driver() != "dummy") GTEST_SKIP() << "runs under SDL_AUDIODRIVER=dummy";
  char const* binary = std::getenv("TALVORO_BINARY_DIR");
  ASSERT_NE(binary, nullptr);
  SoundPack pack(std::filesystem::path(binary) / "Resources" / "sounds.pak", appSoundPackKey);
  SoundEffects effects;
  for (char const* name : {"app/new-message.wav", "app/new-notification.wav", "app/new-pondle.wav"}) {
    auto bytes = pack.read(name);
    ASSERT_TRUE(bytes.has_value()) << name;
    EXPECT_TRUE(effects.play(std::move(*bytes), 0.8f)) << name;
  }
  EXPECT_EQ(effects.heldSounds(), 3u);
}

}  // namespace
}  // namespace talvoro::audio
