// Network streams against the local service's media host.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/audio/spatial/manual_output.h"
#include "tools/localservice/media_server.h"

namespace talvoro::spatial {
namespace {

// The tone goes through the whole chain: put on the media host, fetched by address, decoded, mixed
// into pulled blocks, and finally reported as finished by its own handle.
TEST(SpatialMediaHost, ANetworkStreamPlaysFromTheMediaHost) {
  localservice::MediaServer media;
  media.put("tone.wav", testing::wavBytes(testing::sine(24000, 1, 440, 0.5f, 48000), 1, 48000), "audio/wav");
  testing::EngineFixture e;
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary_stream_url((media.url() + "tone.wav").c_str(), 0, &h, 1, 1), SA_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // fetch and decode ahead
  std::vector<float> audio;
  sa_handle done = -1;
  // The 24000-frame tone needs about 94 pulls of 256, so 400 is a limit that ends the loop when
  // the stream never finishes.
  for (int i = 0; i < 400 && sa_poll_finished(&done, 1) == 0; ++i) {
    auto const b = e.output->pull(256);
    audio.insert(audio.end(), b.begin(), b.end());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(done, h);
  // A sine of amplitude 0.5 has an rms of about 0.354; silence fails the 0.2 bound.
  EXPECT_GT(testing::rms(audio, 0, 1024), 0.2);
  auto const requests = media.requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.front().path, "/media/tone.wav");
  EXPECT_EQ(requests.front().status, 200);
  EXPECT_EQ(sa_stop(h), SA_OK);
}

}  // namespace
}  // namespace talvoro::spatial
