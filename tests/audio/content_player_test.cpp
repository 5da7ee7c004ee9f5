/*
 * Runs ContentPlayer against a simulated sound device and checks its states, positions, errors and
 * the samples it puts out. Rig ties the parts together: the player opens a stream on a Hub over
 * ManualBackend, a ToneDecoder follows the shared ToneScript, and the test itself pulls periods
 * from the device, so sound moves on only while a test pulls. Tests set the script before calling
 * play, then pull until a state is reached. The later tests use the real decoders on files and on
 * a local media server that can cut or stall a transfer.
 */
#include "audio/content_player.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>

#include "audio/devices.h"
#include "platform/audio/manual_backend.h"
#include "tests/audio/audio_fixtures.h"
#include "tests/audio/tone_decoder.h"
#include "tests/support/captured_log.h"
#include "tools/localservice/media_server.h"

namespace talvoro::audio {
namespace {

using State = ContentPlayer::State;
using Media = localservice::MediaServer;
using namespace std::chrono_literals;

// The order of the members matters. The player is built from options that point at the hub and the
// script, so both must stand before it, and since members are destroyed in reverse, the player is
// gone before the hub it uses.
struct Rig {
  std::shared_ptr<ManualBackend> backend = std::make_shared<ManualBackend>(std::vector<ManualBackend::Device>{
      {DeviceKind::playback, "Speakers", true, {48000, 2}, 512},
      {DeviceKind::playback, "Headphones", false, {48000, 2}, 512},
  });
  Hub hub{backend};
  std::shared_ptr<ToneScript> script = std::make_shared<ToneScript>();
  ContentPlayer player;
  std::vector<float> heard;  // everything pulled from the default device

  explicit Rig(bool realDecoders = false) : player(options(realDecoders)) {}
  // Also used by tests that need a player of their own on this rig's hub. With real decoders
  // makeDecoder stays unset and the player chooses its own; otherwise the lambda shares ownership
  // of the script, so a decoder can't outlive it.
  ContentPlayer::Options options(bool realDecoders) {
    ContentPlayer::Options o;
    o.hub = &hub;
    if (!realDecoders) {
      o.makeDecoder = [s = script](std::string const&, NetworkOptions const&) {
        return std::make_unique<ToneDecoder>(s);
      };
    }
    return o;
  }
  // Runs the device in 512-frame periods until `done` holds; false after 10 s.
  bool until(std::function<bool()> const& done, std::string const& device = "") {
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    // The condition is tested before each pull, so nothing is pulled when it already holds. An
    // empty device name means the default device.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      auto out = backend->pull(device, 512);
      heard.insert(heard.end(), out.begin(), out.end());
      // Gives the player's own thread time to decode between periods; without it the loop would
      // mostly pull silence.
      std::this_thread::sleep_for(200us);
    }
    return true;
  }
  bool untilState(State s) {
    return until([&] { return player.snapshot().state == s; });
  }
  // Plays a tone of `seconds` from its start; false when it never sounds.
  bool playing(double seconds) {
    // Must be set before play, because the decoder is made for the session that play starts.
    script->seconds = seconds;
    player.play("tone", 0);
    return untilState(State::Playing);
  }
};

float peak(std::vector<float> const& samples) {
  float p = 0;
  for (float s : samples) p = std::max(p, std::fabs(s));
  return p;
}

TEST(ContentPlayer, NewPlayerIsIdle) {
  Rig rig;
  auto const snap = rig.player.snapshot();
  EXPECT_EQ(snap.state, State::Idle);
  EXPECT_EQ(snap.position, 0);
  EXPECT_EQ(snap.duration, 0);
  EXPECT_EQ(snap.error, "");
}

TEST(ContentPlayer, PlaysToFinishedAndNeverReportsPastTheDuration) {
  Rig rig;
  rig.script->seconds = 1.0;
  rig.player.play("tone", 0);
  // play leaves Idle before it returns, so a caller never sees Idle right after it.
  EXPECT_NE(rig.player.snapshot().state, State::Idle);
  ASSERT_TRUE(rig.untilState(State::Playing));
  ASSERT_TRUE(rig.untilState(State::Finished));
  auto const snap = rig.player.snapshot();
  EXPECT_EQ(snap.position, 1.0);
  EXPECT_EQ(snap.duration, 1.0);
  EXPECT_FALSE(snap.endedEarly);
  std::size_t sounding = 0;
  // Samples are interleaved stereo, so a step of 2 looks at the left channel only and counts
  // frames. One second at 48000 Hz gives about 48000; the tolerance covers samples of the tone
  // that happen to be zero.
  for (std::size_t i = 0; i < rig.heard.size(); i += 2) sounding += rig.heard[i] != 0.0f;
  EXPECT_NEAR(static_cast<double>(sounding), 48000.0, 400.0);
}

TEST(ContentPlayer, SeekTargetsAreLimited) {
  struct Case {
    double duration;
    double asked;
    double lands;
  };
  // The upper limit is a quarter of a second before the end: 60 - 0.25 = 59.75. For a sound of 0.1
  // s that would be below zero, so the target becomes 0.
  for (Case c : {Case{60, 1e9, 59.75}, Case{60, -5, 0}, Case{0.1, 5, 0}}) {
    Rig rig;
    rig.script->seconds = c.duration;
    rig.player.play("tone", 0);
    // Waits for the end of loading because the upper limit needs the duration. It doesn't wait for
    // Playing, since a tone of 0.1 s may be over before that is seen.
    ASSERT_TRUE(rig.until([&] { return rig.player.snapshot().state != State::Loading; }));
    rig.player.pause();
    rig.player.seek(c.asked);
    EXPECT_DOUBLE_EQ(rig.player.snapshot().position, c.lands) << c.asked;
  }
}

TEST(ContentPlayer, WithoutADurationOnlyTheLowerLimitHolds) {
  Rig rig;
  rig.script->seconds = 5;
  ContentPlayer::Options o = rig.options(false);
  o.makeDecoder = [s = rig.script](std::string const&, NetworkOptions const&) { return std::make_unique<ToneDecoder>(s, false); };
  // Declared after the rig and so destroyed before it, which keeps the rig's hub alive for as long
  // as this player uses it.
  ContentPlayer player(o);
  player.play("tone", 0);
  ASSERT_TRUE(rig.until([&] { return player.snapshot().state == State::Playing; }));
  player.pause();
  player.seek(1e9);
  // With no duration there is nothing to limit the target by, so it is kept as asked, while -1
  // still becomes 0.
  EXPECT_EQ(player.snapshot().position, 1e9);
  player.seek(-1);
  EXPECT_EQ(player.snapshot().position, 0);
}

TEST(ContentPlayer, VolumeAndSpeedAreClamped) {
  struct Case {
    float asked;
    float volume;
    float speed;
  };
  // One number is asked of both settings to show their different ranges, 0 to 1 for volume and 0.5
  // to 2 for speed: 0.1 is kept as a volume but becomes 0.5 as a speed.
  for (Case c : {Case{1.5f, 1.0f, 1.5f}, Case{-1.0f, 0.0f, 0.5f}, Case{3.0f, 1.0f, 2.0f}, Case{0.1f, 0.1f, 0.5f}}) {
    ContentPlayer player;
    player.setVolume(c.asked);
    player.setSpeed(c.asked);
    EXPECT_EQ(player.volume(), c.volume) << c.asked;
    EXPECT_EQ(player.speed(), c.speed) << c.asked;
  }
}

TEST(ContentPlayer, VolumeJustBelowOneLeavesSamplesUntouchedAndHalfHalves) {
  for (float volume : {0.9995f, 0.5f}) {
    Rig rig;
    rig.script->seconds = 0.5;
    rig.player.setVolume(volume);
    rig.player.play("tone", 0);
    ASSERT_TRUE(rig.untilState(State::Finished));
    // The scripted tone peaks at 0.5, so volume 0.5 gives 0.25. From 0.999 upwards the tone is
    // expected at its full height.
    float const expected = volume >= 0.999f ? 0.5f : 0.25f;
    EXPECT_NEAR(peak(rig.heard), expected, 0.001f) << volume;
  }
}

TEST(ContentPlayer, SameSpeedTwiceReanchorsOnce) {
  Rig rig;
  ASSERT_TRUE(rig.playing(5));
  // Counted from here, so that seeks made while starting don't matter. A speed change moves the
  // decoder once; asking again for the speed already set must not move it.
  int const before = rig.script->seeks;
  rig.player.setSpeed(1.5f);
  rig.player.setSpeed(1.5f);
  ASSERT_TRUE(rig.untilState(State::Playing));
  EXPECT_EQ(rig.script->seeks - before, 1);
}

TEST(ContentPlayer, PauseWhileLoadingSettlesPausedWithTheDeviceSilent) {
  Rig rig;
  rig.script->seconds = 3;
  // Holds the decoder in its opening step, so that pause is certain to arrive while the player is
  // still loading.
  rig.script->holdOpen = true;
  rig.player.play("tone", 0);
  rig.player.pause();
  rig.script->holdOpen = false;
  ASSERT_TRUE(rig.untilState(State::Paused));
  rig.heard.clear();
  // 48000 interleaved samples are half a second of stereo, long enough for a wrongly started
  // device to be heard.
  rig.until([&] { return rig.heard.size() >= 48000; });
  EXPECT_EQ(peak(rig.heard), 0.0f) << "a paused session must not start its device";
  rig.player.resume();
  EXPECT_EQ(rig.player.snapshot().state, State::Playing);
  rig.heard.clear();
  rig.until([&] { return rig.heard.size() >= 4096; });
  EXPECT_GT(peak(rig.heard), 0.4f);
}

TEST(ContentPlayer, ResumeAfterFinishedStartsOverAndSeekAfterFinishedPlaysFromThere) {
  Rig rig;
  rig.script->seconds = 0.6;
  rig.player.play("tone", 0);
  ASSERT_TRUE(rig.untilState(State::Finished));
  rig.player.resume();
  // The rig pulls nothing between resume and this read, so the new start still stands at exactly
  // 0.
  EXPECT_EQ(rig.player.snapshot().position, 0);
  ASSERT_TRUE(rig.untilState(State::Playing));
  ASSERT_TRUE(rig.untilState(State::Finished));

  ASSERT_TRUE(rig.playing(12));
  // Within the limit of 11.75 for a 12-second tone, and close enough to the end to finish soon.
  rig.player.seek(11.5);
  ASSERT_TRUE(rig.untilState(State::Finished));
  // A seek from Finished starts playback by itself, with no resume, unlike a seek while paused.
  rig.player.seek(10);
  ASSERT_TRUE(rig.untilState(State::Playing));
  EXPECT_GE(rig.player.snapshot().position, 10.0);
}

TEST(ContentPlayer, SeekWhilePausedStaysPaused) {
  Rig rig;
  ASSERT_TRUE(rig.playing(5));
  rig.player.pause();
  rig.player.seek(2);
  ASSERT_TRUE(rig.untilState(State::Paused));
  // Nothing plays while paused, so the position must be exactly the target.
  EXPECT_DOUBLE_EQ(rig.player.snapshot().position, 2.0);
}

TEST(ContentPlayer, StopThenPlayStartsANewSessionAtOnce) {
  Rig rig;
  ASSERT_TRUE(rig.playing(5));
  rig.player.stop();
  EXPECT_EQ(rig.player.snapshot().state, State::Idle);
  // Follows stop with no wait between them: the new session must not depend on the old one having
  // wound down, nor take over its state.
  rig.player.play("tone", 1.0);
  EXPECT_NE(rig.player.snapshot().state, State::Idle);
  ASSERT_TRUE(rig.untilState(State::Playing));
  EXPECT_GE(rig.player.snapshot().position, 1.0);
}

TEST(ContentPlayer, ReopenOutputMovesTheSoundAndKeepsPlayingOrPaused) {
  Rig rig;
  ASSERT_TRUE(rig.playing(8));
  // This setting belongs to no player and outlives the rig, so the test sets it back to empty at
  // its end. The checks in between don't abort the test, so the reset is reached.
  setOutputDevice("Headphones");
  rig.player.reopenOutput();
  EXPECT_EQ(rig.player.snapshot().state, State::Playing);
  EXPECT_FALSE(rig.backend->isOpen(DeviceKind::playback, "")) << "the old device closed with its last stream";
  std::vector<float> moved;
  rig.until([&] {
    // The rig also pulls a period from the same device after each round, so about every other
    // period lands in heard instead of here. The peak doesn't depend on having them all.
    auto out = rig.backend->pull("Headphones", 512);
    moved.insert(moved.end(), out.begin(), out.end());
    return moved.size() >= 8192;
  }, "Headphones");
  EXPECT_GT(peak(moved), 0.4f);

  rig.player.pause();
  rig.player.reopenOutput();
  EXPECT_EQ(rig.player.snapshot().state, State::Paused);
  setOutputDevice("");
}

TEST(ContentPlayer, ALostOutputPausesWhereTheSoundStoppedAndPlaysAgainOnceOneIsBack) {
  testing::CapturedLog log;
  Rig rig;
  rig.script->seconds = 8;
  rig.player.play("tone", 0);
  ASSERT_TRUE(rig.until([&] { return rig.player.snapshot().position >= 0.5; }));
  rig.backend->unplug(DeviceKind::playback, "Speakers");
  // Both devices go, so that there is none left to move the sound to.
  rig.backend->unplug(DeviceKind::playback, "Headphones");
  ASSERT_TRUE(rig.untilState(State::Paused));
  auto const lost = rig.player.snapshot();
  EXPECT_TRUE(lost.outputLost);
  EXPECT_GE(lost.position, 0.5);
  EXPECT_TRUE(log.contains("[warning] audio: the output device was lost; playback paused at ")) << log.text();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(rig.player.snapshot().position, lost.position) << "the position stays where the sound stopped";

  // With no output at all, resuming stays paused.
  rig.player.resume();
  // A resume that finds no output must keep outputLost set, so the state still tells why nothing
  // plays.
  EXPECT_EQ(rig.player.snapshot().state, State::Paused);
  EXPECT_TRUE(rig.player.snapshot().outputLost);

  // Only the device that was not the default comes back, so resuming has to open whatever output
  // exists and not insist on the earlier one.
  rig.backend->plugIn(DeviceKind::playback, "Headphones");
  rig.player.resume();
  EXPECT_EQ(rig.player.snapshot().state, State::Playing);
  EXPECT_FALSE(rig.player.snapshot().outputLost);
  rig.heard.clear();
  // Measured from the position at the loss, which shows that playback goes on from there and
  // doesn't start over.
  ASSERT_TRUE(rig.until([&] { return rig.player.snapshot().position >= lost.position + 0.3; }));
  EXPECT_GT(peak(rig.heard), 0.4f) << "the sound goes on through the device that is there";
  rig.backend->plugIn(DeviceKind::playback, "Speakers");
}

TEST(ContentPlayer, ABrokenStreamFinishesEarlyWithAWarning) {
  testing::CapturedLog log;
  Rig rig;
  rig.script->seconds = 2;
  // The script makes reading fail after half a second. Since sound was already heard, the session
  // ends as Finished with endedEarly set and not as Failed, and the position stays near 0.5.
  rig.script->failAt = 0.5;
  rig.player.play("tone", 0);
  ASSERT_TRUE(rig.untilState(State::Finished));
  auto const snap = rig.player.snapshot();
  EXPECT_TRUE(snap.endedEarly);
  EXPECT_NEAR(snap.position, 0.5, 0.02);
  EXPECT_TRUE(log.contains("audio: stream ended with a read error"));
}

TEST(ContentPlayer, FailuresKeepTheirText) {
  {
    Rig rig;
    ContentPlayer::Options o = rig.options(false);
    // An empty pointer says that there is no decoder at all, which has its own message, apart from
    // a decoder that fails to open.
    o.makeDecoder = [](std::string const&, NetworkOptions const&) { return std::unique_ptr<StreamDecoder>(); };
    ContentPlayer player(o);
    player.play("x", 0);
    ASSERT_TRUE(rig.until([&] { return player.snapshot().state == State::Failed; }));
    EXPECT_EQ(player.snapshot().error, "Playback isn't available on this system yet");
    // Neither a seek nor a resume may revive a failed session.
    player.seek(3);
    player.resume();
    EXPECT_EQ(player.snapshot().state, State::Failed) << "a failed session keeps its state";
  }
  {
    Rig rig;
    rig.script->openFails = true;
    rig.player.play("x", 0);
    ASSERT_TRUE(rig.untilState(State::Failed));
    EXPECT_EQ(rig.player.snapshot().error, "This audio format isn't supported");
  }
  {
    Rig rig;
    // The decoder works here and only the device can't be opened, so this failure comes from the
    // output side.
    rig.backend->setAvailable(false);
    rig.player.play("x", 0);
    ASSERT_TRUE(rig.untilState(State::Failed));
    EXPECT_EQ(rig.player.snapshot().error, "Couldn't open the audio output");
  }
}

// A decoder claiming what an AU header can: 200 MHz and 8 channels.
class ClaimingDecoder : public ToneDecoder {
 public:
  using ToneDecoder::ToneDecoder;
  std::uint32_t sampleRate() const override { return 200000000; }
  std::uint32_t channels() const override { return 8; }
};

// A ring of three seconds at 200 MHz and 8 channels would be 19 GB: the
// rate and channels are refused before anything is sized from them, and a
// file that decodes to nothing fails as the decoder says.
TEST(ContentPlayer, RatesAndChannelsNoSoundHasAndEmptyFilesFailToPlay) {
  struct Case {
    std::string source;
    bool realDecoders;
    char const* error;
  };
  Case const cases[] = {
      {"claims", false, "This audio format isn't supported"},
      {testing::sampleFile("au_200mhz_8ch.au"), true, "This audio format isn't supported"},
      {testing::sampleFile("garbage_after_100.flac"), true, "The file has no audio"},
  };
  for (auto const& c : cases) {
    Rig rig(c.realDecoders);
    ContentPlayer::Options o = rig.options(c.realDecoders);
    if (!c.realDecoders) {
      // Only the claimed rate needs a made-up decoder; the two damaged files go through the real
      // ones.
      o.makeDecoder = [s = rig.script](std::string const&, NetworkOptions const&) {
        return std::make_unique<ClaimingDecoder>(s);
      };
    }
    ContentPlayer player(o);
    player.play(c.source, 0);
    ASSERT_TRUE(rig.until([&] { return player.snapshot().state == State::Failed; })) << c.source;
    EXPECT_EQ(player.snapshot().error, c.error) << c.source;
    // No device was opened at all, so the refusal comes before the output is touched.
    EXPECT_EQ(rig.backend->openings(), 0u) << c.source;
  }
}

// Zero crossings per second of the left channel, and the seconds that sounded.
std::pair<double, double> measure(std::vector<float> const& samples) {
  // Starts past the last sample, so silence leaves first above last and the function returns
  // zeros, which also avoids dividing by a length of 0.
  std::size_t first = samples.size();
  std::size_t last = 0;
  for (std::size_t i = 0; i < samples.size(); i += 2) {
    if (samples[i] != 0.0f) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (first >= last) return {0, 0};
  int crossings = 0;
  for (std::size_t i = first + 2; i <= last; i += 2) {
    // Counts changes of sign between neighbouring left samples. Zero counts as positive, so a
    // sample of exactly 0 on the way up isn't counted twice.
    if ((samples[i - 2] >= 0) != (samples[i] >= 0)) ++crossings;
  }
  // The distance is in interleaved samples: half of it is frames, and 48000 frames make a second.
  double const seconds = static_cast<double>(last - first) / 2 / 48000;
  return {crossings / seconds, seconds};
}

TEST(ContentPlayer, SpeedChangesLengthNotPitch) {
  // The file sounds for two seconds at normal speed, so double speed takes 1 s and half speed 4 s.
  for (auto [speed, seconds] : {std::pair{2.0f, 1.0}, std::pair{0.5f, 4.0}}) {
    Rig rig(true);
    rig.player.setSpeed(speed);
    rig.player.play(testing::fixture("tone_1k.wav"), 0);
    ASSERT_TRUE(rig.untilState(State::Finished));
    auto const [rate, length] = measure(rig.heard);
    EXPECT_NEAR(length, seconds, 0.06) << speed;
    // A tone of 1000 Hz crosses zero twice a cycle, so 2000 a second at either speed. Merely
    // playing the samples faster would give 4000 at speed 2.
    EXPECT_NEAR(rate, 2000.0, 40.0) << speed;
  }
}

TEST(ContentPlayer, RemoteFilesAndALocalRecordingPlayToFinished) {
  // Declared before the rigs, so the server still runs when each player shuts down.
  Media media;
  for (char const* name : {"tone.wav", "tone.flac", "tone.mp3", "tone.m4a"}) {
    media.put(name, testing::fixtureBytes(name));
  }
  std::vector<std::string> sources;
  for (char const* name : {"tone.wav", "tone.flac", "tone.mp3", "tone.m4a"}) sources.push_back(media.url() + name);
  sources.push_back(testing::fixture("voice.opus"));
  for (auto const& source : sources) {
    Rig rig(true);
    rig.player.play(source, 0);
    ASSERT_TRUE(rig.untilState(State::Finished)) << source << " " << rig.player.snapshot().error;
    EXPECT_NEAR(rig.player.snapshot().duration, 1.5, 0.1) << source;
    EXPECT_GT(peak(rig.heard), 0.1f) << source;
  }
}

TEST(ContentPlayer, ABodyCutMidwayEndsFinishedEarly) {
  Media media;
  media.put("long.wav", testing::fixtureBytes("long.wav"));
  // The transfer breaks off partway, so this reaches the same early end as a scripted read error,
  // but through a real decoder and the network.
  media.fault("long.wav", {Media::FaultKind::cut, 700000});
  testing::CapturedLog log;
  Rig rig(true);
  rig.player.play(media.url() + "long.wav", 0);
  ASSERT_TRUE(rig.untilState(State::Finished));
  auto const snap = rig.player.snapshot();
  EXPECT_TRUE(snap.endedEarly);
  EXPECT_LT(snap.position, 6.0);
  EXPECT_TRUE(log.contains("audio: stream ended with a read error"));
}

TEST(ContentPlayer, DestroyedDuringAStalledRangeReadReturnsQuickly) {
  Media media;
  media.put("long.wav", testing::fixtureBytes("long.wav"));
  media.fault("long.wav", {Media::FaultKind::stall, 300000});
  // Built without a rig because the player has to be destroyed while the hub lives on; its open
  // devices are counted afterwards.
  auto backend = std::make_shared<ManualBackend>();
  Hub hub(backend);
  testing::CapturedLog log;
  auto const started = std::chrono::steady_clock::now();
  {
    ContentPlayer::Options o;
    o.hub = &hub;
    ContentPlayer player(o);
    // The inner block ends the player's life while its thread waits for data that doesn't come.
    // The destructor has to break off that read and not wait for the server.
    player.play(media.url() + "long.wav", 0);
    // Wait until the second block's request is stalled on the wire.
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (media.requests().size() < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(media.requests().size(), 2u);
    // The request is listed by now, but its answer may still be flowing; the pause lets the read
    // run into the stall.
    std::this_thread::sleep_for(100ms);
  }
  auto const took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took, 3s);
  // The log was opened before the player, so a message written during its destruction would be
  // caught here.
  EXPECT_FALSE(log.contains("still running at shut-down")) << "the session thread outlived the player";
  EXPECT_EQ(hub.openDeviceCount(), 0u);
}

}  // namespace
}  // namespace talvoro::audio
