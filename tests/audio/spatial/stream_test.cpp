// File streams, and the engine's output through the device hub.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "audio/spatial/hub_output.h"
#include "audio/spatial/stream.h"
#include "platform/audio/manual_backend.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/temp_dir.h"

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;

std::uint32_t activeSources() {
  std::uint32_t active = 0;
  // The second output is the number of sources active now. The others are not needed and are
  // passed as null.
  sa_get_source_stats(nullptr, &active, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  return active;
}

// Pulls blocks until the stream's decode thread has filled its ring far
// enough, then until `done` or the limit.
template <typename Done>
std::vector<float> pullUntil(testing::ManualOutput& out, Done done, int limit = 400) {
  // The condition is tested before each pull, so no block is pulled once it holds. The limit ends
  // the loop for a stream that does not finish: 400 blocks are 102400 frames, a little over two
  // seconds of sound.
  std::vector<float> all;
  for (int i = 0; i < limit && !done(); ++i) {
    auto const b = out.pull(256);
    all.insert(all.end(), b.begin(), b.end());
    // A block is about 5.3 ms of sound but is pulled here in far less. The pause gives the decode
    // thread time to keep ahead.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return all;
}

TEST(SpatialStreams, AMissingFileReturnsTenAndUsesNoSlot) {
  EngineFixture e;
  // The handle starts at a value other than -1, so the check below proves that a failed play
  // overwrites it.
  sa_handle h = 3;
  EXPECT_EQ(sa_play_stationary_stream("/nonexistent/x.wav", 0, &h, 1, 1), SA_ERROR_DECODE_FAILED);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(sa_play_3d_stream(nullptr, 0, &h, 0, 0, 0, 1, 1, 10), SA_ERROR_INVALID_ARGS);
  // An empty address and a file address give the same code as a missing file, so a caller cannot
  // tell these failures apart by the code.
  EXPECT_EQ(sa_play_stationary_stream_url("", 0, &h, 1, 1), SA_ERROR_DECODE_FAILED);
  EXPECT_EQ(sa_play_stationary_stream_url("file:///etc/passwd", 0, &h, 1, 1), SA_ERROR_DECODE_FAILED);
  EXPECT_EQ(activeSources(), 0u);
  // The active count could be 0 after a slot was taken and given back. The sixth output counts
  // slots handed out, so 0 here shows that none was taken even briefly.
  std::uint64_t handedOut = 0;
  sa_get_source_stats(nullptr, nullptr, nullptr, nullptr, nullptr, &handedOut, nullptr, nullptr, nullptr);
  EXPECT_EQ(handedOut, 0u);
}

TEST(SpatialStreams, AFileStreamPlaysToItsEndThenFadesAndFinishes) {
  EngineFixture e;
  talvoro::testing::TempDir dir;
  auto const path = dir / "tone.wav";
  talvoro::testing::writeFile(path, testing::wavBytes(testing::sine(9600, 1, 440, 0.5f, 48000), 1, 48000));
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary_stream(path.c_str(), 0, &h, 1, 1), SA_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the decode thread runs ahead
  sa_handle done = -1;
  // The condition itself polls the queue, so the poll that ends the loop also takes the handle out
  // and leaves it in done.
  auto const audio = pullUntil(*e.output, [&] { return sa_poll_finished(&done, 1) == 1; });
  EXPECT_EQ(done, h);
  EXPECT_GT(testing::rms(audio, 0, 1024), 0.2);
  // The sound lasted its 9600 frames plus a short fade, give or take a block.
  std::size_t last = 0;
  // The loop walks the left channel and remembers the last frame that is still audible. With the
  // 96-frame fade the expected end is near 9696, inside the tolerance of 300.
  for (std::size_t i = 0; i < audio.size(); i += 2)
    if (std::abs(audio[i]) > 1e-4f) last = i / 2;
  EXPECT_NEAR(static_cast<double>(last), 9600, 300);
  EXPECT_EQ(sa_stop(h), SA_OK);  // releases the stream kept on the free slot
  // The finished stream stayed attached to its slot until the stop above, which is why the pointer
  // is checked only now.
  EXPECT_EQ(g_engine.pool[h & 0xFFFF].stream.load(), nullptr);
}

TEST(SpatialStreams, ALoopingFileStreamStartsAgainWithoutAGap) {
  EngineFixture e;
  talvoro::testing::TempDir dir;
  auto const path = dir / "dc.wav";
  // The file is a constant level, so a gap, a repeated fade or a click where the loop starts again
  // would show as a departure from 0.25.
  talvoro::testing::writeFile(path, testing::wavBytes(std::vector<float>(4800, 0.25f), 1, 48000));
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary_stream(path.c_str(), 1, &h, 1, 1), SA_OK);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  auto const audio = e.output->pullBlocks(60);  // three passes of the file
  // The first 1024 frames are skipped to leave out the fade-in. The 15360 frames pulled still
  // cover the joins at 4800, 9600 and 14400.
  for (std::size_t f = 1024; f < audio.size() / 2; ++f) ASSERT_NEAR(audio[2 * f], 0.25f, 1e-3f) << f;
  EXPECT_EQ(sa_stop(h), SA_OK);
}

TEST(SpatialFeeds, CodesAndAHalfLevelStereoFeed) {
  EngineFixture e;
  sa_handle h = 5;
  // The last argument is the range, and a range of 0 is refused. The handle is set to -1 here as
  // well.
  EXPECT_EQ(sa_play_3d_feed(150, 60, &h, 1, 0, 0, 1, 0), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(sa_play_stationary_feed(3, 150, 60, &h, 1), SA_ERROR_INVALID_ARGS);
  ASSERT_EQ(sa_play_stationary_feed(2, 150, 60, &h, 0.5f), SA_OK);
  EXPECT_EQ(sa_feed_push(h, nullptr, 1), SA_ERROR_INVALID_ARGS);
  // Adding 1 << 16 keeps the slot index and raises the generation by one. The handle is refused
  // even though there are no frames to push.
  EXPECT_EQ(sa_feed_push(h + (1 << 16), nullptr, 0), SA_ERROR_INVALID_SOURCE);  // another generation
  std::vector<float> frames(2 * 4000);
  for (std::size_t i = 0; i < 4000; ++i) {
    frames[2 * i] = 0.4f;
    frames[2 * i + 1] = -0.2f;
  }
  ASSERT_EQ(sa_feed_push(h, frames.data(), 4000), SA_OK);
  auto const first = e.output->pull(256);
  // Index 2 is the left sample of the second frame, where the gain has barely left zero.
  EXPECT_LT(std::abs(first[2]), 0.01f);  // fading in
  auto const out = e.output->pull(256);
  // Index 200 is the left sample of frame 100 and 201 the right one. The volume of 0.5 turns 0.4
  // into 0.2 and -0.2 into -0.1, so the channels are neither swapped nor mixed.
  EXPECT_NEAR(out[200], 0.2f, 2e-3f);
  EXPECT_NEAR(out[201], -0.1f, 2e-3f);
  sa_feed_stats s;
  ASSERT_EQ(sa_feed_get_stats(h, &s), SA_OK);
  // Counts are in frames, not samples: the 8000 floats pushed make 4000.
  EXPECT_EQ(s.pushed, 4000u);
  EXPECT_EQ(s.channels, 2u);
  // After a device switch every feed learns its drift again.
  ASSERT_EQ(sa_set_device(1), SA_OK);
  // The feed notices the new device while it is rendered, so one block has to be pulled before its
  // epoch can match that of the engine.
  e.output->pull(256);
  auto* stream = g_engine.pool[h & 0xFFFF].stream.load();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->feedq->epoch_seen, g_engine.device_epoch.load());
  // The first stop fades the sound out and the second, on a slot already free, releases the feed.
  // Pushes are accepted in between and refused afterwards.
  EXPECT_EQ(sa_stop(h), SA_OK);
  e.output->pullBlocks(2);
  EXPECT_EQ(sa_feed_push(h, frames.data(), 10), SA_OK);  // the feed stays attached until released
  EXPECT_EQ(sa_stop(h), SA_OK);
  EXPECT_EQ(sa_feed_push(h, frames.data(), 10), SA_ERROR_INVALID_SOURCE);
}

// What a pulled feed's owner sees: its pulls, on the thread that renders,
// and its one release.
struct PullOwner {
  std::uint32_t channels = 2;
  float left = 0.4f, right = -0.2f;
  std::uint32_t perPull = 256;  // frames it has each time
  int pulls = 0;
  int releases = 0;
  static std::uint32_t pull(float* out, std::uint32_t capacity, void* user) {
    auto& o = *static_cast<PullOwner*>(user);
    // Calls that deliver nothing are counted too, so the test can tell an owner that ran dry from
    // one that is no longer asked.
    ++o.pulls;
    // The owner may return fewer frames than there is room for but must not write past the
    // capacity. Setting perPull to 0 makes it run dry.
    std::uint32_t const n = std::min(capacity, o.perPull);
    for (std::uint32_t f = 0; f < n; ++f) {
      out[f * o.channels] = o.left;
      if (o.channels == 2) out[f * o.channels + 1] = o.right;
    }
    return n;
  }
  static void release(void* user) { ++static_cast<PullOwner*>(user)->releases; }
};

TEST(SpatialFeeds, APulledFeedIsFilledByItsOwnerAsItIsMixedAndReleasedOnce) {
  PullOwner refused;
  sa_handle h = 5;
  // There is no engine yet, so the feed cannot be made. The owner is still released exactly once,
  // and the same object is passed to the next two failing calls so that its count climbs to 3.
  EXPECT_EQ(sa_play_stationary_pull_feed(2, PullOwner::pull, &refused, PullOwner::release, 150, 60, &h, 1),
            SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(refused.releases, 1) << "a feed not made releases its owner at once";

  EngineFixture e;
  EXPECT_EQ(sa_play_3d_pull_feed(PullOwner::pull, &refused, PullOwner::release, 150, 60, &h, 1, 0, 0, 1, 0),
            SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(refused.releases, 2);
  EXPECT_EQ(sa_play_stationary_pull_feed(2, nullptr, &refused, PullOwner::release, 150, 60, &h, 1),
            SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(refused.releases, 3);
  EXPECT_EQ(refused.pulls, 0);

  // Declared after the engine, the owner is destroyed before it, so the feed must have let go of
  // it by the end of the test. The two stops below see to that.
  PullOwner owner;
  ASSERT_EQ(sa_play_stationary_pull_feed(2, PullOwner::pull, &owner, PullOwner::release, 150, 60, &h, 0.5f), SA_OK);
  std::vector<float> frames(2 * 10);
  EXPECT_EQ(sa_feed_push(h, frames.data(), 10), SA_ERROR_INVALID_SOURCE) << "its queue has one writer";
  std::vector<float> out;
  for (int i = 0; i < 40; ++i) out = e.output->pull(256);
  // One block may take more than one pull, since a pull can have room for fewer than 256 frames.
  // The exact check is on the frames pushed: 40 blocks took 40 * 256 = 10240.
  EXPECT_GE(owner.pulls, 40);
  EXPECT_NEAR(out[200], 0.2f, 2e-3f);
  EXPECT_NEAR(out[201], -0.1f, 2e-3f);
  sa_feed_stats s;
  ASSERT_EQ(sa_feed_get_stats(h, &s), SA_OK);
  EXPECT_EQ(s.pushed, 40u * 256);
  EXPECT_EQ(s.underruns, 0u);

  // Nothing more comes: it fades out, and nothing is made up from it.
  owner.perPull = 0;
  out = e.output->pullBlocks(40);
  EXPECT_NEAR(out[out.size() - 2], 0.0f, 1e-6f);
  // Running dry does not give the owner back. The feed keeps it until it is stopped and released.
  EXPECT_EQ(owner.releases, 0);
  EXPECT_EQ(sa_stop(h), SA_OK);
  e.output->pullBlocks(4);
  // The count is taken after the fade has been rendered and just before the second stop, so a pull
  // after the release would raise it.
  int const pulls = owner.pulls;
  EXPECT_EQ(sa_stop(h), SA_OK);
  e.output->pullBlocks(4);
  EXPECT_EQ(owner.pulls, pulls) << "pulled after it was stopped";
  EXPECT_EQ(owner.releases, 1);
}

TEST(SpatialHub, TheEngineMixesOntoAHubDeviceAndSwitchesByName) {
  // The second device runs at another rate and block size than the default one, so the switch
  // below also has to convert from the 48000 of the engine.
  auto backend = std::make_shared<audio::ManualBackend>(std::vector<audio::ManualBackend::Device>{
      {audio::DeviceKind::playback, "Speakers", true, {48000, 2}, 256},
      {audio::DeviceKind::playback, "Headset", false, {44100, 2}, 512}});
  auto hub = std::make_shared<audio::Hub>(backend);
  // The provider has to be in place before sa_init, which takes its output from it. It is cleared
  // at the end so that later tests do not inherit this hub.
  sa_set_output_provider(makeHubOutput(hub, "manual"));
  sa_config const c{48000, 0, 8, nullptr};
  ASSERT_EQ(sa_init(&c), SA_OK);
  auto const wav = testing::wavBytes(std::vector<float>(48000, 0.3f), 1, 48000);
  ASSERT_EQ(sa_load_bytes("dc", wav.data(), wav.size()), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("dc", 1, 0, &h, 1, 1), SA_OK);
  // An empty name pulls the default device. The 1024 frames are 2048 samples, and index 2000 is
  // the left sample of frame 1000, well past the fade-in.
  auto const out = backend->pull("", 1024);
  ASSERT_EQ(out.size(), 2048u);
  EXPECT_NEAR(out[2000], 0.3f, 1e-3f);

  sa_device_info list[4];
  std::uint32_t count = 0;
  ASSERT_EQ(sa_list_devices(list, 4, &count), SA_OK);
  ASSERT_EQ(count, 2u);
  // The argument is an index into the device list, where 1 is the headset.
  ASSERT_EQ(sa_set_device(1), SA_OK);
  auto const moved = backend->pull("Headset", 1024);
  ASSERT_FALSE(moved.empty());
  // The tolerance is ten times wider than on the first device because the signal is now resampled
  // to 44100.
  EXPECT_NEAR(moved[1000], 0.3f, 0.01f);
  sa_device_stats stats;
  ASSERT_EQ(sa_get_device_stats(&stats), SA_OK);
  EXPECT_EQ(stats.native_sample_rate, 44100u);
  EXPECT_STREQ(stats.backend, "manual");
  EXPECT_GT(stats.frames_mixed, 0u);
  EXPECT_EQ(sa_shutdown(), SA_OK);
  EXPECT_FALSE(backend->isOpen(audio::DeviceKind::playback, "Headset"));
  sa_set_output_provider(nullptr);
}

}  // namespace
}  // namespace talvoro::spatial
