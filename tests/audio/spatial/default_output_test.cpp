// The engine's output when the program sets none, on SDL's dummy driver,
// which gives a process one device: it is the process's hub, so the engine
// and the program's other sounds share that device.
#include <gtest/gtest.h>

#include "audio/spatial/hub_output.h"
#include "audio/spatial/spatial.h"
#include "platform/audio/hub.h"

namespace talvoro::spatial {
namespace {

TEST(SpatialDefaultOutput, TheEnginePlaysOnTheProcesssHub) {
  auto sounds = audio::defaultHub().openOutput(std::nullopt, {48000, 2}, [](float*, std::size_t) {});
  ASSERT_TRUE(sounds.ok()) << sounds.error().detail;
  ASSERT_EQ(audio::defaultHub().openDeviceCount(), 1u);

  sa_set_output_provider(nullptr);
  sa_config const config{48000, 0, 8, nullptr};
  ASSERT_EQ(sa_init(&config), SA_OK);
  sa_device_stats stats;
  ASSERT_EQ(sa_get_device_stats(&stats), SA_OK);
  EXPECT_STREQ(stats.backend, "sdl");
  sounds.value().reset();
  EXPECT_EQ(audio::defaultHub().openDeviceCount(), 1u) << "the engine plays on a device of its own";
  sa_shutdown();
  EXPECT_EQ(audio::defaultHub().openDeviceCount(), 0u);
}

}  // namespace
}  // namespace talvoro::spatial
