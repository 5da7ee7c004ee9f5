// The send mix on manual capture devices: gains and the limiter, backlog
// trimming, status precedence, a device that stops and returns, failures
// that are never retried, and a block mixed while the sources are locked.
#include "hangout/send_mix.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"
#include "platform/audio/pcm_ring.h"
#include "tests/support/captured_log.h"

namespace talvoro::hangout {

class SendMixTestPeer {
 public:
  static float limiterGain(SendMix const& m) { return m.limiterGain; }
  static std::mutex& lock(SendMix& m) { return m.capturesLock; }
  // The source must have been added and its device opened, or there is no ring to return. The
  // SendMix keeps ownership.
  static audio::PcmRing* ring(SendMix& m, std::string const& name) { return m.find(name)->ring.get(); }
};

namespace {

using audio::DeviceKind;
using audio::ManualBackend;
using Code = SendMix::Code;

// Declared in the order of use: the hub is built on the backend and the mix on the hub. A test can
// unplug a device through `backend` while the mix is running.
struct Rig {
  std::shared_ptr<ManualBackend> backend = std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {DeviceKind::playback, "Speakers", true, {48000, 2}, 256},
      {DeviceKind::capture, "Mic", true, {48000, 1}, 480},
      {DeviceKind::capture, "Mixer", false, {48000, 2}, 1024}});
  audio::Hub hub{backend};
  SendMix mix{hub, 2};
};

TEST(SendMixTest, GainsAndTheLimiter) {
  Rig rig;
  std::vector<std::int16_t> mic(480, 16384);
  auto out = rig.mix.mix(mic.data(), 480);
  // 480 mono samples become 960, the same value on both channels, and a gain of 1 changes nothing.
  EXPECT_EQ(out, std::vector<std::int16_t>(960, 16384));
  EXPECT_EQ(SendMixTestPeer::limiterGain(rig.mix), 1.0f);

  rig.mix.micGain = 2.0f;
  std::vector<std::int16_t> loud(480, 32767);
  out = rig.mix.mix(loud.data(), 480);
  // Doubled, the input would reach twice full scale. The limiter holds it at 0.98 of full scale,
  // which is 32112, so its gain is 0.98 / 2 = 0.49.
  EXPECT_EQ(*std::max_element(out.begin(), out.end()), 32112);
  float const limited = SendMixTestPeer::limiterGain(rig.mix);
  EXPECT_NEAR(limited, 0.49f, 0.001f);
  std::vector<std::int16_t> silent(480, 0);
  rig.mix.mix(silent.data(), 480);
  // After a quiet block the gain recovers by a twentieth of what is missing: 0.49 + 0.51 x 0.05 =
  // 0.5155.
  EXPECT_FLOAT_EQ(SendMixTestPeer::limiterGain(rig.mix), limited + (1.0f - limited) * 0.05f);

  rig.mix.micMuted = true;
  out = rig.mix.mix(loud.data(), 480);
  EXPECT_EQ(out, std::vector<std::int16_t>(960, 0));
}

TEST(SendMixTest, ASourceBacklogIsTrimmedToTwentyMilliseconds) {
  struct Case {
    std::size_t held, left;
  };
  // A block takes 480 frames. 2000 held are first cut to 960, 20 ms at 48 kHz, and 480 remain.
  // 1920 held are not cut yet, so 1440 remain. 300 held are used up, and the rest of the block
  // gets nothing from the source.
  for (auto const c : {Case{2000, 480}, Case{1920, 1440}, Case{300, 0}}) {
    SCOPED_TRACE(c.held);
    Rig rig;
    // Leaves the source alone in the output, so the samples can be checked exactly.
    rig.mix.micMuted = true;
    ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::Device, "Mixer", 0.5f, true}));
    rig.mix.setSending(true);
    // Stops here unless the device is open, since ring() needs it.
    ASSERT_EQ(rig.mix.status("Mixer"), (SendMix::Status{Code::Sending, {}}));
    std::vector<float> frames(2 * c.held, 0.4f);
    SendMixTestPeer::ring(rig.mix, "Mixer")->write(frames.data(), c.held);
    std::vector<std::int16_t> mic(480, 0);
    auto const out = rig.mix.mix(mic.data(), 480);
    EXPECT_EQ(SendMixTestPeer::ring(rig.mix, "Mixer")->availableRead(), c.left);
    EXPECT_EQ(out[0], 6553);  // 0.4 x 0.5
    // The last sample the source can fill: index 959 for a full block, 599 when only 300 frames
    // were held.
    EXPECT_EQ(out[2 * std::min<std::size_t>(c.held, 480) - 1], 6553);
  }
}

TEST(SendMixTest, StatusComesInOrderOffFailedReadySending) {
  testing::CapturedLog log;
  Rig rig;
  EXPECT_EQ(rig.mix.status("Nobody").code, Code::Off);
  ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::Device, "Mixer", 1.0f, true}));
  // A name can be added once; the gain and the off switch given here are refused with it.
  EXPECT_FALSE(rig.mix.add({ExtraInput::Kind::Device, "Mixer", 2.0f, false}));
  ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::Device, "Gone", 1.0f, true}));
  ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::App, "Player", 1.0f, true}));
  EXPECT_EQ(rig.mix.status("Mixer").code, Code::Ready);
  rig.mix.setSending(true);
  EXPECT_EQ(rig.mix.status("Mixer").code, Code::Sending);
  EXPECT_EQ(rig.mix.status("Gone"), (SendMix::Status{Code::Failed, "isn't connected"}));
  EXPECT_EQ(rig.mix.status("Player"), (SendMix::Status{Code::Failed, "isn't running"}));
  EXPECT_TRUE(rig.mix.live());
  rig.mix.retry();
  rig.mix.retry();  // the same failures again: logged once each
  EXPECT_EQ(log.count("[warning] send: Gone isn't connected"), 1);
  EXPECT_EQ(log.count("[warning] send: Player isn't running"), 1);

  // Off comes before Failed: the device is still missing, but a disabled source doesn't report it.
  rig.mix.setEnabled("Gone", false);
  EXPECT_EQ(rig.mix.status("Gone").code, Code::Off);
  rig.mix.setSending(false);
  EXPECT_EQ(rig.mix.status("Mixer").code, Code::Ready);
  // Player had failed, yet once sending stops it is Ready again like the others.
  EXPECT_EQ(rig.mix.status("Player").code, Code::Ready);
  EXPECT_FALSE(rig.mix.live());
  rig.mix.setGain("Mixer", 3.0f);
  // 3.0 is held to the highest gain, 2.0.
  EXPECT_EQ(rig.mix.sources()[0].gain, 2.0f);
}

TEST(SendMixTest, ADeviceThatStopsFailsAndIsReopenedWhenItReturns) {
  Rig rig;
  ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::Device, "Mixer", 1.0f, true}));
  rig.mix.setSending(true);
  EXPECT_TRUE(rig.mix.poll().stopped.empty());
  rig.backend->unplug(DeviceKind::capture, "Mixer");
  auto const polled = rig.mix.poll();
  EXPECT_EQ(polled.stopped, std::vector<std::string>{"Mixer"});
  EXPECT_EQ(rig.mix.status("Mixer"), (SendMix::Status{Code::Failed, "isn't connected"}));
  EXPECT_TRUE(rig.mix.retry().reopened.empty());  // still unplugged
  rig.backend->plugIn(DeviceKind::capture, "Mixer");
  // retry() opens the returned device by itself, with no new setSending().
  EXPECT_EQ(rig.mix.retry().reopened, std::vector<std::string>{"Mixer"});
  EXPECT_EQ(rig.mix.status("Mixer").code, Code::Sending);
}

TEST(SendMixTest, ADeviceThatDidNotOpenIsNeverRetried) {
  testing::CapturedLog log;
  // listed, but every opening fails
  struct Refusing : ManualBackend {
    using ManualBackend::ManualBackend;
    // Counts the attempts, so the test can tell a retry from a failure that is merely kept.
    int opens = 0;
    std::unique_ptr<audio::BackendDevice> open(DeviceKind, std::string const&, audio::DeviceCallback) override {
      ++opens;
      return nullptr;
    }
  };
  auto refusing = std::make_shared<Refusing>(std::vector<ManualBackend::Device>{
      {DeviceKind::capture, "Mixer", false, {48000, 2}, 1024}});
  audio::Hub hub(refusing);
  SendMix mix(hub, 2);
  ASSERT_TRUE(mix.add({ExtraInput::Kind::Device, "Mixer", 1.0f, true}));
  mix.setSending(true);
  EXPECT_EQ(mix.status("Mixer"), (SendMix::Status{Code::Failed, "didn't open"}));
  // Compared with the count after the first failure, so it doesn't matter how many attempts that
  // one took.
  int const opens = refusing->opens;
  mix.retry();
  mix.retry();
  EXPECT_EQ(refusing->opens, opens);
  EXPECT_EQ(log.count("[warning] send: Mixer didn't open"), 2);  // the device's reason, then the failure
}

TEST(SendMixTest, ABlockMixedWhileTheSourcesAreLockedHasTheMicrophoneOnly) {
  Rig rig;
  ASSERT_TRUE(rig.mix.add({ExtraInput::Kind::Device, "Mixer", 1.0f, true}));
  rig.mix.setSending(true);
  std::vector<float> frames(2 * 480, 0.25f);
  SendMixTestPeer::ring(rig.mix, "Mixer")->write(frames.data(), 480);
  std::vector<std::int16_t> mic(480, 0);
  {
    // The lock is held on this thread and the block mixed on another, because a thread must not
    // lock a std::mutex it already holds. The join returns only if mix() doesn't wait for the
    // lock; otherwise the test would hang.
    std::lock_guard held(SendMixTestPeer::lock(rig.mix));
    std::vector<std::int16_t> out;
    std::thread worker([&] { out = rig.mix.mix(mic.data(), 480); });
    worker.join();
    EXPECT_EQ(out, std::vector<std::int16_t>(960, 0));
  }
  // The skipped source loses nothing: its 480 frames are still there for the next block.
  EXPECT_EQ(SendMixTestPeer::ring(rig.mix, "Mixer")->availableRead(), 480u);
  auto const out = rig.mix.mix(mic.data(), 480);
  // 0.25 of full scale, now that the source can be read.
  EXPECT_EQ(out[0], 8192);
}

}  // namespace
}  // namespace talvoro::hangout
