// Start-up, codes, block splitting, clipping, the tap and devices, driven
// by pulling device callbacks by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/peak_limiter.h"
#include "platform/hrtf/hrtf.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/support/clipping.h"

namespace talvoro::spatial {
namespace {

using testing::EngineFixture;
using testing::ManualOutput;

// Puts the process-wide engine through its sa_ calls with a ManualOutput in the device's place, so
// frames are mixed only when a test calls pull. Most tests build an EngineFixture, which sets the
// provider before sa_init and, when it goes, shuts the engine down and clears the provider. Tests
// that need a failing start or several starts take those steps by hand in the same order. All of
// them share g_engine, so one that left the engine running would make the next start fail with
// SA_ERROR_ALREADY_INITIALIZED.
TEST(SpatialEngine, ResultNames) {
  struct Case {
    sa_result code;
    char const* name;
  };
  // 11, one past SA_ERROR_DECODE_FAILED, and the largest 32-bit value must both give a printable
  // name, so callers can pass on any number.
  Case const cases[] = {{0, "SA_OK"},
                        {6, "SA_ERROR_PHONON_FAILED"},
                        {10, "SA_ERROR_DECODE_FAILED"},
                        {11, "SA_ERROR_UNKNOWN"},
                        {0xFFFFFFFFu, "SA_ERROR_UNKNOWN"}};
  for (auto const& c : cases) EXPECT_STREQ(sa_result_string(c.code), c.name) << c.code;
}

TEST(SpatialEngine, StoppedEngineAnswersTwoOrZeroAndChangesNothing) {
  // Starts at 5 so that the -1 below shows the refused play wrote to the handle.
  sa_handle h = 5;
  EXPECT_EQ(sa_play_stationary("k", 0, 0, &h, 1, 1), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(sa_shutdown(), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(sa_set_master_volume(0.5f), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(sa_feed_push(0, nullptr, 0), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(sa_is_initialized(), 0);
  EXPECT_EQ(sa_is_playing(0), 0);
  EXPECT_EQ(sa_get_sample_rate(), 0u);
  EXPECT_EQ(sa_get_clamped_samples(), 0u);
  sa_handle out[4];
  EXPECT_EQ(sa_poll_finished(out, 4), 0);
  sa_feed_stats stats;
  // The null pointer is refused before the engine's state is looked at, so a stopped engine gives
  // two different codes here.
  EXPECT_EQ(sa_feed_get_stats(0, nullptr), SA_ERROR_INVALID_ARGS);
  EXPECT_EQ(sa_feed_get_stats(0, &stats), SA_ERROR_NOT_INITIALIZED);
  // The presets can be read without a started engine.
  EXPECT_EQ(sa_material_preset(0)[0], 0.10f);
}

TEST(SpatialEngine, StartUpDefaultsAndPoolSizes) {
  struct Case {
    std::uint32_t rate, block, sources;
    std::uint32_t wantRate, wantBlock, wantPool;
    sa_result want;
  };
  // Zeros take the defaults: 44100 Hz, 256 frames, 2048 sources. A pool size that is not a power
  // of two is rounded up, 100 to 128, while 64 stays 64. 65536 is the largest pool, as its slots 0
  // to 65535 just fill 16 bits.
  Case const cases[] = {
      {0, 0, 0, 44100, 256, 2048, SA_OK},
      {48000, 0, 64, 48000, 256, 64, SA_OK},
      {48000, 128, 100, 48000, 128, 128, SA_OK},
      {48000, 0, 65536, 48000, 256, 65536, SA_OK},
      // a pool the 16-bit slot field cannot address
      {48000, 0, 65537, 0, 0, 0, SA_ERROR_INVALID_ARGS},
  };
  for (auto const& c : cases) {
    EngineFixture e(c.rate, c.block, c.sources);
    ASSERT_EQ(e.started, c.want) << c.sources;
    // After a refused start the fixture's destructor still calls sa_shutdown, which then only
    // answers SA_ERROR_NOT_INITIALIZED.
    if (c.want != SA_OK) {
      EXPECT_EQ(sa_is_initialized(), 0);
      continue;
    }
    EXPECT_EQ(sa_get_sample_rate(), c.wantRate);
    EXPECT_EQ(g_engine.block_size, c.wantBlock);
    EXPECT_EQ(g_engine.pool_size, c.wantPool);
    // Before anything plays, the free count equals the whole rounded pool. Passing null for the
    // other counts is allowed.
    std::uint32_t freeCount = 0;
    ASSERT_EQ(sa_get_source_stats(&freeCount, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr),
              SA_OK);
    EXPECT_EQ(freeCount, c.wantPool);
  }
}

TEST(SpatialEngine, SecondInitIsRefusedAndLeavesTheEngineRunning) {
  EngineFixture e;
  ASSERT_EQ(e.started, SA_OK);
  // Rate and pool both differ from the fixture's 48000 and 64, so the checks below would show
  // either value being taken over.
  sa_config const other{22050, 64, 8, nullptr};
  EXPECT_EQ(sa_init(&other), SA_ERROR_ALREADY_INITIALIZED);
  EXPECT_EQ(sa_get_sample_rate(), 48000u);
  EXPECT_EQ(g_engine.pool_size, 64u);
}

TEST(SpatialEngine, DeviceFailuresAtStartUp) {
  auto output = std::make_shared<ManualOutput>();
  output->openSucceeds = false;
  sa_set_output_provider(output);
  EXPECT_EQ(sa_init(nullptr), SA_ERROR_DEVICE_FAILED);
  EXPECT_EQ(sa_is_initialized(), 0);
  output->openSucceeds = true;
  // Now the device opens and only its start fails. The engine must end up stopped again, or the
  // next sa_init would answer SA_ERROR_ALREADY_INITIALIZED instead of the device's code.
  output->startSucceeds = false;
  EXPECT_EQ(sa_init(nullptr), SA_ERROR_DEVICE_FAILED);
  output->startSucceeds = true;
  EXPECT_EQ(sa_init(nullptr), SA_OK);
  EXPECT_EQ(sa_shutdown(), SA_OK);
  sa_set_output_provider(nullptr);
}

TEST(SpatialEngine, AMissingHrtfFileFailsStartUpWithTheHrtfCode) {
  auto output = std::make_shared<ManualOutput>();
  sa_set_output_provider(output);
  sa_config const c{48000, 0, 64, "/nonexistent/set.sofa"};
  EXPECT_EQ(sa_init(&c), SA_ERROR_PHONON_FAILED);
  EXPECT_EQ(sa_is_initialized(), 0);
  sa_set_output_provider(nullptr);
}

TEST(SpatialEngine, RestartsReuseTheBuiltInSetOpenedOnce) {
  auto output = std::make_shared<ManualOutput>();
  sa_set_output_provider(output);
  sa_config const c{48000, 0, 64, nullptr};
  ASSERT_EQ(sa_init(&c), SA_OK);
  // Kept only to compare addresses after the restarts; it holds no share in the set.
  hrtf::HrtfSet const* first = g_engine.hrtf.get();
  ASSERT_EQ(sa_shutdown(), SA_OK);
  // Counted after the first start, so it makes no difference whether an earlier test had already
  // opened the 48000 Hz set.
  auto const opened = hrtf::HrtfSet::openedCount();
  for (int restart = 0; restart < 3; ++restart) {
    ASSERT_EQ(sa_init(&c), SA_OK);
    EXPECT_EQ(g_engine.hrtf.get(), first);
    ASSERT_EQ(sa_shutdown(), SA_OK);
  }
  EXPECT_EQ(hrtf::HrtfSet::openedCount(), opened);

  // Another rate is another set (a rate no other test starts at).
  sa_config const other{37800, 0, 64, nullptr};
  ASSERT_EQ(sa_init(&other), SA_OK);
  EXPECT_EQ(hrtf::HrtfSet::openedCount(), opened + 1);
  ASSERT_EQ(sa_shutdown(), SA_OK);
  sa_set_output_provider(nullptr);
}

TEST(SpatialEngine, TheKeptBuiltInSetGoesToOneHolderAtATime) {
  auto const rate = 32000u;
  // The counter covers the whole process, so the test checks differences. The two openings
  // expected below need a rate at which no earlier test left a set behind, since a kept one would
  // be lent without opening.
  auto const before = hrtf::HrtfSet::openedCount();
  auto a = hrtf::HrtfSet::lendBuiltin(rate);
  auto b = hrtf::HrtfSet::lendBuiltin(rate);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());  // each holder filters in its own scratch
  EXPECT_EQ(hrtf::HrtfSet::openedCount(), before + 2);
  std::vector<float> la(a->filterLength()), ra(a->filterLength()), lb(b->filterLength()), rb(b->filterLength());
  a->filter(0.5f, 0.2f, -1.0f, hrtf::Interpolation::bilinear, la.data(), ra.data());
  b->filter(0.5f, 0.2f, -1.0f, hrtf::Interpolation::bilinear, lb.data(), rb.data());
  EXPECT_EQ(la, lb);
  EXPECT_EQ(ra, rb);

  hrtf::HrtfSet const* handedBack = b.get();
  b.reset();
  auto stillOut = a;  // a copy keeps the set lent
  a.reset();
  // Only b's set is free here, because stillOut still holds the one a had, so c must get b's. With
  // both out again, d makes the third opening.
  auto c = hrtf::HrtfSet::lendBuiltin(rate);
  EXPECT_EQ(c.get(), handedBack);
  EXPECT_EQ(hrtf::HrtfSet::openedCount(), before + 2);
  auto d = hrtf::HrtfSet::lendBuiltin(rate);
  ASSERT_TRUE(d);
  EXPECT_NE(d.get(), stillOut.get());
  EXPECT_NE(d.get(), c.get());
  EXPECT_EQ(hrtf::HrtfSet::openedCount(), before + 3);
  EXPECT_EQ(hrtf::HrtfSet::lendBuiltin(0), nullptr);
}

// The recorder appends to these globals, so a test clears the vectors before it sets the tap.
std::vector<std::uint32_t> g_tapFrames;
std::vector<std::uint32_t> g_tapChannels;
void* g_tapUser = nullptr;
void recordTap(float const*, std::uint32_t frames, std::uint32_t channels, void* user) {
  g_tapFrames.push_back(frames);
  g_tapChannels.push_back(channels);
  g_tapUser = user;
}

TEST(SpatialEngine, LongCallbacksRunInBlockSizedStepsAndReachTheTap) {
  EngineFixture e;
  int marker = 0;
  g_tapFrames.clear();
  g_tapChannels.clear();
  ASSERT_EQ(sa_set_output_tap(recordTap, &marker), SA_OK);
  std::uint64_t const before = g_engine.sample_clock.load();
  // With 256-frame blocks, 1000 frames make three full steps and one of 232. The clock must move
  // by 1000, not by a rounded 1024, and the tap gets the callback in one piece. pull fills its
  // buffer with 7.0 first, so the zeros checked below were written by the engine.
  auto const out = e.output->pull(1000);
  EXPECT_EQ(g_engine.sample_clock.load() - before, 1000u);
  EXPECT_EQ(std::vector<std::uint32_t>({1000}), g_tapFrames);
  EXPECT_EQ(std::vector<std::uint32_t>({2}), g_tapChannels);
  EXPECT_EQ(g_tapUser, &marker);
  for (float v : out) ASSERT_EQ(v, 0.0f);  // the block is cleared before mixing

  ASSERT_EQ(sa_set_output_tap(nullptr, &marker), SA_OK);
  e.output->pull(256);
  EXPECT_EQ(g_tapFrames.size(), 1u);
}

TEST(SpatialEngine, DeviceStatisticsAndTheLargestRequest) {
  EngineFixture e;
  e.output->pull(300);
  e.output->pull(100);
  sa_device_stats s;
  ASSERT_EQ(sa_get_device_stats(&s), SA_OK);
  EXPECT_EQ(s.callbacks, 2u);
  EXPECT_EQ(s.largest_request, 300u);
  EXPECT_EQ(s.frames_mixed, 400u);
  EXPECT_EQ(s.native_sample_rate, 48000u);
  EXPECT_STREQ(s.backend, "manual");
  EXPECT_GE(s.seconds, 0.0);
  // Reading the statistics starts largest_request afresh, so a second read with no pull between
  // gives 0.
  ASSERT_EQ(sa_get_device_stats(&s), SA_OK);
  EXPECT_EQ(s.largest_request, 0u);
  EXPECT_EQ(sa_get_device_stats(nullptr), SA_ERROR_INVALID_ARGS);
}

TEST(SpatialEngine, ListingAndSwitchingDevices) {
  EngineFixture e;
  sa_device_info list[4];
  // Filled with a non-zero pattern, so a name without its terminator or a field left unwritten
  // fails the checks.
  std::memset(list, 0x55, sizeof(list));
  std::uint32_t count = 9;
  ASSERT_EQ(sa_list_devices(list, 4, &count), SA_OK);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(list[0].name, "Speakers");
  EXPECT_EQ(list[0].is_default, 1u);
  EXPECT_STREQ(list[1].name, "Headset");
  EXPECT_EQ(list[1].index, 1u);
  // The count is the number of entries written, so a list with room for one reports 1 although two
  // devices exist.
  ASSERT_EQ(sa_list_devices(list, 1, &count), SA_OK);
  EXPECT_EQ(count, 1u);

  std::uint32_t const epoch = g_engine.device_epoch.load();
  EXPECT_EQ(sa_set_device(2), SA_ERROR_INVALID_ARGS);  // index equal to the count keeps the device
  EXPECT_EQ(sa_set_device(-1), SA_ERROR_INVALID_ARGS);
  // Still only the device opened at start-up: a bad index is refused before another is opened.
  EXPECT_EQ(e.output->openedNames.size(), 1u);
  ASSERT_EQ(sa_set_device(1), SA_OK);
  EXPECT_EQ(e.output->openedNames.back(), "Headset");
  EXPECT_EQ(g_engine.device_epoch.load(), epoch + 1);

  // A device that cannot be opened leaves the engine started and silent.
  e.output->openSucceeds = false;
  EXPECT_EQ(sa_set_device(0), SA_ERROR_DEVICE_FAILED);
  EXPECT_EQ(sa_is_initialized(), 1);
  sa_device_stats s;
  // With no device open, the statistics give the same code as a stopped engine; only
  // sa_is_initialized tells the two apart.
  EXPECT_EQ(sa_get_device_stats(&s), SA_ERROR_NOT_INITIALIZED);
  e.output->openSucceeds = true;
  EXPECT_EQ(sa_set_device(0), SA_OK);

  e.output->devices.reset();  // the audio system went away
  EXPECT_EQ(sa_set_device(0), SA_ERROR_DEVICE_FAILED);
}

// A device list absent from the start does not stop sa_init, but listing and switching then answer
// SA_ERROR_NOT_INITIALIZED. A list that vanishes after start-up gives SA_ERROR_DEVICE_FAILED on a
// switch, as in the test before.
TEST(SpatialEngine, NoDeviceContextMeansListingReportsTwo) {
  auto output = std::make_shared<ManualOutput>();
  output->devices.reset();
  sa_set_output_provider(output);
  ASSERT_EQ(sa_init(nullptr), SA_OK);
  std::uint32_t count = 0;
  sa_device_info info;
  EXPECT_EQ(sa_list_devices(&info, 1, &count), SA_ERROR_NOT_INITIALIZED);
  EXPECT_EQ(sa_set_device(0), SA_ERROR_NOT_INITIALIZED);
  sa_shutdown();
  sa_set_output_provider(nullptr);
}

// Sources that are fine alone may sum past full scale (two earcons at
// -3 dBFS at once): the output stage turns the mix down whole instead of
// clipping it, and nothing is counted as clipped.
TEST(SpatialEngine, SourcesSummedPastFullScaleAreLimitedNotClipped) {
  struct Case {
    char const* name;
    std::vector<float> samples;  // mono, 48 kHz
    bool tone;                   // a sine, whose harmonics would show flattened peaks
  };
  // Played twice, the samples sum to 2.0 in the first case and to 1.416 in the second, both past
  // full scale.
  Case const cases[] = {
      {"two full-scale sources", std::vector<float>(48000, 1.0f), false},
      {"two 500 Hz sounds at -3 dBFS", testing::sine(48000, 1, 500, 0.708f, 48000), true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EngineFixture e;
    std::string const wav = testing::wavBytes(c.samples, 1, 48000);
    ASSERT_EQ(sa_load_bytes("sound", wav.data(), wav.size()), SA_OK);
    sa_handle a = -1;
    sa_handle b = -1;
    ASSERT_EQ(sa_play_stationary("sound", 1, 0, &a, 1, 1), SA_OK);
    ASSERT_EQ(sa_play_stationary("sound", 1, 0, &b, 1, 1), SA_OK);
    e.output->pullBlocks(10);  // past the fade-in
    // These 19200 frames hold exactly 200 cycles of the tone, which keeps its own energy out of
    // the third-harmonic measurement. With the 2560 frames skipped before, 21760 of the sound's
    // 48000 are used, so it does not end meanwhile.
    auto const out = e.output->pullBlocks(75);  // 0.4 s: whole cycles of 500 Hz
    EXPECT_EQ(::talvoro::testing::fullScaleSamples(out), 0u);
    // The peak must reach the ceiling, not just stay under it, so a mix turned down too far fails
    // as well.
    EXPECT_NEAR(testing::peak(out), audio::PeakLimiter::kCeiling, 1e-5);
    EXPECT_EQ(sa_get_clamped_samples(), 0u);
    if (c.tone) EXPECT_LT(::talvoro::testing::thirdHarmonicDb(out, 2, 0, 500), -60.0);
  }
}

TEST(SpatialEngine, MasterVolumeIsClampedAndScalesTheMix) {
  EngineFixture e;
  std::vector<float> half(48000, 0.5f);
  std::string const wav = testing::wavBytes(half, 1, 48000);
  ASSERT_EQ(sa_load_bytes("half", wav.data(), wav.size()), SA_OK);
  sa_handle h = -1;
  ASSERT_EQ(sa_play_stationary("half", 1, 0, &h, 1, 1), SA_OK);
  ASSERT_EQ(sa_set_master_volume(3.0f), SA_OK);
  EXPECT_EQ(g_engine.master_volume.load(), 1.0f);
  ASSERT_EQ(sa_set_master_volume(0.5f), SA_OK);
  // This block is thrown away because the sound is still fading in. In the next one, 0.5 at a
  // master volume of 0.5 gives 0.25.
  e.output->pull(256);
  auto const out = e.output->pull(256);
  EXPECT_NEAR(out[100], 0.25f, 1e-3f);
}

}  // namespace
}  // namespace talvoro::spatial
