#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/audio/hub.h"

namespace talvoro::audio {
namespace {

// SDL's dummy driver allows one open device per process; the hub must still
// give the program as many output streams as it asks for.
TEST(SdlHub, SeveralOutputStreamsShareTheOneDummyDevice) {
  Hub& hub = defaultHub();
  std::atomic<int> calls[3] = {0, 0, 0};
  std::vector<std::unique_ptr<OutputStream>> streams;
  StreamFormat const formats[3] = {{44100, 2}, {48000, 1}, {22050, 2}};
  for (int i = 0; i < 3; ++i) {
    auto stream = hub.openOutput(std::nullopt, formats[i], [&calls, i](float*, std::size_t) { ++calls[i]; });
    ASSERT_TRUE(stream.ok()) << stream.error().detail;
    ASSERT_TRUE(stream.value()->start());
    streams.push_back(std::move(stream).value());
  }
  EXPECT_EQ(hub.openDeviceCount(), 1u);
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while ((calls[0] == 0 || calls[1] == 0 || calls[2] == 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (auto& c : calls) EXPECT_GT(c.load(), 0);
  for (auto& s : streams) EXPECT_TRUE(s->started());
  streams.clear();
  EXPECT_EQ(hub.openDeviceCount(), 0u);
}

}  // namespace
}  // namespace talvoro::audio
