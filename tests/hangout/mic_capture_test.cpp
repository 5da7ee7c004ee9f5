// The microphone on manual capture devices: 16-bit conversion, 480-sample
// blocks whatever the period, one worker and one device across restarts,
// the failure texts, and the level of the last 100 ms.
#include "hangout/mic_capture.h"
#include "hangout/sample_blocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using audio::DeviceKind;
using audio::ManualBackend;

TEST(MicCaptureTest, FloatSamplesBecomeSixteenBitsAtAFullScaleOf32767) {
  // Half scale shows the rounding: 0.5 * 32767 = 16383.5 must give 16384, where truncating would
  // give 16383. Input past full scale is held, so -2.0 gives -32767 and not -32768.
  std::pair<float, std::int16_t> const cases[] = {
      {1.0f, 32767}, {1.5f, 32767}, {-1.0f, -32767}, {-2.0f, -32767}, {0.5f, 16384}, {-0.5f, -16384}, {0.0f, 0}};
  for (auto [in, out] : cases) EXPECT_EQ(toSample16(in), out) << in;
}

// Written through Rig::callback while the test reads it from its own thread, so both vectors are
// touched under the lock. count() takes the lock itself and must not be called while holding it,
// as std::mutex is not recursive.
struct Received {
  std::mutex lock;
  std::vector<std::size_t> sizes;
  std::vector<std::int16_t> first;
  std::size_t count() {
    std::lock_guard guard(lock);
    return sizes.size();
  }
};

// Looks up to 1000 times, 2 ms apart, so it gives up after roughly two seconds. The closing call
// decides the answer, so done runs once more after it first held and has to stay true.
template <typename F>
bool waitFor(F done) {
  for (int i = 0; i < 1000 && !done(); ++i) std::this_thread::sleep_for(2ms);
  return done();
}

// Tests declare their MicCapture after the Rig, so the capture is destroyed first, while the
// received its callback writes to still exists. backend stands before hub because hub is built
// from it.
struct Rig {
  std::shared_ptr<ManualBackend> backend = std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {DeviceKind::playback, "Speakers", true, {48000, 2}, 256},
      {DeviceKind::capture, "Mic", true, {48000, 1}, 1024},
      {DeviceKind::capture, "Headset", false, {48000, 1}, 256}});
  audio::Hub hub{backend};
  Received received;
  MicCapture::Callback callback() {
    return [this](std::int16_t* samples, std::size_t frames) {
      std::lock_guard guard(received.lock);
      received.sizes.push_back(frames);
      if (received.first.empty()) received.first.assign(samples, samples + frames);
    };
  }
};

TEST(MicCaptureTest, LongDevicePeriodsStillGiveBlocksOf480) {
  Rig rig;
  // The worker sleeps only when it found less than a block waiting.
  std::atomic<int> idleLooks{0};
  MicCapture::Timing timing;
  timing.sleep = [&idleLooks](std::chrono::milliseconds pause) {
    ++idleLooks;
    std::this_thread::sleep_for(pause);
  };
  MicCapture mic(rig.hub, timing);
  ASSERT_EQ(mic.start("Mic", rig.callback()), std::nullopt);
  EXPECT_TRUE(mic.running.load());
  // 1024 = 2 * 480 + 64, so one period gives two blocks and a rest. With the next push, 64 + 1024
  // = 1088 gives two more and leaves 128.
  ASSERT_TRUE(rig.backend->push("Mic", std::vector<float>(1024, 0.5f)));
  ASSERT_TRUE(waitFor([&] { return rig.received.count() == 2; }));
  // Two looks after the second block: the worker has seen what is left over.
  int const looks = idleLooks.load();
  ASSERT_TRUE(waitFor([&] { return idleLooks.load() >= looks + 2; }));
  EXPECT_EQ(rig.received.count(), 2u);  // the 64 left over wait for the next period
  ASSERT_TRUE(rig.backend->push("Mic", std::vector<float>(1024, 0.5f)));
  ASSERT_TRUE(waitFor([&] { return rig.received.count() == 4; }));
  std::lock_guard guard(rig.received.lock);
  EXPECT_EQ(rig.received.sizes, (std::vector<std::size_t>(4, 480)));
  EXPECT_EQ(rig.received.first, (std::vector<std::int16_t>(480, 16384)));
}

TEST(MicCaptureTest, StartingAgainLeavesOneWorkerAndOneDevice) {
  Rig rig;
  MicCapture mic(rig.hub);
  ASSERT_EQ(mic.start("Mic", rig.callback()), std::nullopt);
  // No stop() comes between the two starts: the second one has to close Mic itself, or the hub
  // would count two open devices.
  ASSERT_EQ(mic.start("Headset", rig.callback()), std::nullopt);
  EXPECT_EQ(rig.hub.openDeviceCount(), 1u);
  EXPECT_FALSE(rig.backend->isOpen(DeviceKind::capture, "Mic"));
  EXPECT_TRUE(rig.backend->isOpen(DeviceKind::capture, "Headset"));
  mic.stop();
  mic.stop();  // idle: harmless
  EXPECT_EQ(rig.hub.openDeviceCount(), 0u);
  EXPECT_FALSE(mic.running.load());
}

TEST(MicCaptureTest, FailuresAnswerTheirTextAndLeaveNothingRunning) {
  {
    Rig rig;
    rig.backend->setAvailable(false);
    MicCapture mic(rig.hub);
    EXPECT_EQ(mic.start("Mic", rig.callback()), std::optional<std::string>("Couldn't open the audio system"));
  }
  {
    Rig rig;
    rig.backend->setDevices({{DeviceKind::playback, "Speakers", true, {48000, 2}, 256}});
    MicCapture mic(rig.hub);
    EXPECT_EQ(mic.start("Mic", rig.callback()), std::optional<std::string>("Couldn't open the microphone"));
    EXPECT_FALSE(mic.running.load());
  }
  {
    Rig rig;
    MicCapture::Timing timing;
    // Throws the error std::thread itself gives when no thread can be had. start() must turn it
    // into a text and leave no device open, which the count of 0 checks.
    timing.spawn = [](std::function<void()>) -> std::thread {
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    MicCapture mic(rig.hub, timing);
    EXPECT_EQ(mic.start("Mic", rig.callback()), std::optional<std::string>("Couldn't start the microphone"));
    EXPECT_FALSE(mic.running.load());
    EXPECT_EQ(rig.hub.openDeviceCount(), 0u);
  }
}

TEST(MicCaptureTest, TheLevelIsThePeakOfTheLastWindowAndZeroAfterStop) {
  Rig rig;
  // Atomic because the capture reads it through timing.now while the test moves it on. It changes
  // only when the test stores a value, so the 100 ms window can't end by itself.
  std::atomic<std::chrono::steady_clock::time_point> clock{std::chrono::steady_clock::time_point{} + 1h};
  MicCapture::Timing timing;
  timing.now = [&] { return clock.load(); };
  MicCapture mic(rig.hub, timing);
  ASSERT_EQ(mic.start("Headset", rig.callback()), std::nullopt);
  std::vector<float> loud(480, 0.1f);
  // A single negative peak: the level must come from the magnitude, since the largest signed value
  // in this block is 0.1.
  loud[7] = -0.8f;
  ASSERT_TRUE(rig.backend->push("Headset", loud));
  ASSERT_TRUE(waitFor([&] { return rig.received.count() == 1; }));
  EXPECT_EQ(mic.level.load(), 0.0f);  // the window has not run its 100 ms yet
  // Moved before the push, so the second block finds 100 ms gone. That block peaks at 0.2, so a
  // level of 0.8 shows that the window also covers the first one.
  clock.store(clock.load() + 100ms);
  ASSERT_TRUE(rig.backend->push("Headset", std::vector<float>(480, 0.2f)));
  ASSERT_TRUE(waitFor([&] { return rig.received.count() == 2; }));
  ASSERT_TRUE(waitFor([&] { return mic.level.load() != 0.0f; }));
  EXPECT_FLOAT_EQ(mic.level.load(), 0.8f);  // the loudest sample, not an average
  mic.stop();
  EXPECT_EQ(mic.level.load(), 0.0f);
}

}  // namespace
}  // namespace talvoro::hangout
