// The stage on the engine's own output through SDL's dummy driver: an
// earcon of a pack plays to its end on a device that really calls back.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/sound_pack.h"
#include "audio/spatial/spatial.h"
#include "hangout/hangout_stage.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/temp_dir.h"

namespace talvoro::hangout {
namespace {

TEST(HangoutStageSdlTest, AnEarconPlaysToItsEndOnTheDummyDriver) {
  testing::TempDir dir;
  audio::SoundPackKey key{};
  auto const tone = spatial::testing::wavBytes(spatial::testing::sine(2400, 1, 440, 0.5f, 48000), 1, 48000);
  ASSERT_TRUE(audio::writeSoundPack(dir.path() / "s.pak", key,
                                    {{"hangouts/join.wav", std::vector<unsigned char>(tone.begin(), tone.end())}}));
  audio::SoundPack pack(dir.path() / "s.pak", [key] { return key; });

  HangoutStage stage;
  ASSERT_EQ(stage.start(""), std::nullopt);
  stage.loadEarcons(pack);
  stage.playEarcon("join", 1.0f);
  sa_handle finished[4];
  int count = 0;
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (count == 0 && std::chrono::steady_clock::now() < deadline) {
    count = sa_poll_finished(finished, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(count, 1);
  auto const stats = stage.deviceStats();
  ASSERT_TRUE(stats);
  EXPECT_GT(stats->seconds, 0.0);
  stage.stop();
}

}  // namespace
}  // namespace talvoro::hangout
