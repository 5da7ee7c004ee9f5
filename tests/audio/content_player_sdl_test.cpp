#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "audio/content_player.h"
#include "platform/audio/hub.h"
#include "tests/audio/audio_fixtures.h"

namespace talvoro::audio {
namespace {

using namespace std::chrono_literals;

// SDL's dummy driver opens one real device per process; the content player
// and two more output streams must all play at once over it.
TEST(ContentPlayerSdl, PlaysBesideTwoMoreOutputStreams) {
  std::atomic<int> calls{0};
  auto a = defaultHub().openOutput(std::nullopt, {48000, 2}, [&](float*, std::size_t) { ++calls; });
  auto b = defaultHub().openOutput(std::nullopt, {22050, 1}, [&](float*, std::size_t) { ++calls; });
  ASSERT_TRUE(a.ok() && b.ok());
  a.value()->start();
  b.value()->start();
  ContentPlayer player;
  player.play(testing::fixture("tone.wav"), 0);
  auto const deadline = std::chrono::steady_clock::now() + 10s;
  while (player.snapshot().state != ContentPlayer::State::Playing && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(player.snapshot().state, ContentPlayer::State::Playing) << player.snapshot().error;
  auto const before = player.snapshot().position;
  std::this_thread::sleep_for(200ms);
  EXPECT_GT(player.snapshot().position, before) << "the device pulls the player's samples";
  EXPECT_GT(calls.load(), 0);
  EXPECT_EQ(defaultHub().openDeviceCount(), 1u);
}

}  // namespace
}  // namespace talvoro::audio
