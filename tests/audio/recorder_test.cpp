/*
 * Records a tone pushed through a manual backend into Opus files, reads them back with opusfile
 * and compares length, channels and loudness with what went in. Encoding is done by a writer
 * thread that can lag behind the pushes, so a test calls settle() or stop() before it relies on
 * the recorded seconds. The meter's level follows the pushed audio without that wait, also while
 * paused or only listening. Each test has its own folder, backend and hub.
 */
#include "audio/recorder.h"

#include <gtest/gtest.h>
#include <opus/opusfile.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_dir.h"

namespace talvoro::audio {
namespace {

using namespace std::chrono_literals;
using testing::CapturedLog;
using testing::TempDir;
using State = Recorder::State;

// What a recording file holds, read back with opusfile.
struct Decoded {
  int channels = 0;
  double seconds = 0;
  std::string encoder;
  std::vector<float> samples;  // interleaved
  float peak = 0;
};

// Gives nullopt when opusfile can't open the file, so callers check for a value before they use
// it.
std::optional<Decoded> decode(std::filesystem::path const& path) {
  int error = 0;
  OggOpusFile* file = op_open_file(path.c_str(), &error);
  if (!file) return std::nullopt;
  Decoded out;
  out.channels = op_channel_count(file, -1);
  // opusfile counts and decodes at 48 kHz whatever the input rate was, so 96000 samples per
  // channel are 2.0 s.
  out.seconds = static_cast<double>(op_pcm_total(file, -1)) / 48000.0;
  if (char const* value = opus_tags_query(op_tags(file, -1), "ENCODER", 0)) out.encoder = value;
  // The longest Opus packet is 120 ms, 5760 samples per channel at 48 kHz, and the factor 2 makes
  // room for stereo.
  float buffer[5760 * 2];
  for (;;) {
    int const n = op_read_float(file, buffer, 5760 * 2, nullptr);
    // Zero is the end of the file and a negative value an error. Both end the loop, so a damaged
    // file gives fewer samples than its stated length.
    if (n <= 0) break;
    // `n` counts samples per channel, so a stereo read of 960 adds 1920 floats.
    out.samples.insert(out.samples.end(), buffer, buffer + n * out.channels);
  }
  op_free(file);
  for (float s : out.samples) out.peak = std::max(out.peak, std::fabs(s));
  return out;
}

class RecorderTest : public ::testing::Test {
 protected:
  // Pushes `seconds` of a tone on both channels of the input, in 10 ms blocks.
  void push(double seconds, float amplitude = 0.5f) {
    // Rounded and not cut off, since a product such as 0.29 * 100 comes out just below 29 and
    // would lose a block.
    auto const blocks = static_cast<int>(std::lround(seconds * 100));
    for (int b = 0; b < blocks; ++b) {
      std::vector<float> block(480 * 2);
      for (std::size_t f = 0; f < 480; ++f) {
        auto const v = amplitude * static_cast<float>(std::sin(phase));
        // The phase lives in the fixture, so a second push carries on where the last one ended.
        // Starting again at 0 could put a jump into the recorded tone.
        phase += 2 * std::numbers::pi * 440.0 / 48000.0;
        block[2 * f] = v;
        block[2 * f + 1] = v;
      }
      // A failed ASSERT leaves only this helper; the test that called it goes on.
      ASSERT_TRUE(backend->push("", block));
    }
  }

  // Waits until the writer has encoded at least `seconds`.
  void settle(Recorder& recorder, double seconds) {
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    // Accepts 0.06 s less than asked, so 1.0 ends the wait at 0.94. Failed ends it too, because
    // the count no longer grows then. A timeout isn't reported, and the checks that follow have to
    // catch it.
    while (recorder.snapshot().seconds < seconds - 0.06 && recorder.snapshot().state != State::Failed &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(5ms);
  }

  TempDir dir;
  std::shared_ptr<ManualBackend> backend = std::make_shared<ManualBackend>();
  Hub hub{backend};
  double phase = 0;
};

TEST_F(RecorderTest, AToneDecodesBackWithItsChannelsLengthAndEncoderTag) {
  for (bool mono : {true, false}) {
    Recorder recorder(hub);
    auto const file = dir / (mono ? "mono.opus" : "stereo.opus");
    ASSERT_TRUE(recorder.start(file, {"", mono, 1.0f}));
    EXPECT_EQ(recorder.snapshot().state, State::Recording);
    push(2.0);
    // stop() returns only when the queued audio is encoded and the file is complete, so it can be
    // decoded right away.
    recorder.stop();
    auto const snap = recorder.snapshot();
    EXPECT_EQ(snap.state, State::Stopped);
    EXPECT_NEAR(snap.seconds, 2.0, 0.05);
    EXPECT_NEAR(snap.level, 0.5f, 0.05f);
    // Exactly 0600: the owner may read and write, and a mode that lets the group or others in
    // fails the check.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto const decoded = decode(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->channels, mono ? 1 : 2);
    EXPECT_NEAR(decoded->seconds, 2.0, 0.05);
    EXPECT_EQ(decoded->encoder, "Talvoro Desktop");
    // Both input channels carry the same tone, so an averaged mono mix keeps the peak at 0.5 while
    // a plain sum would reach 1.0. The tolerance is there because Opus is lossy.
    EXPECT_NEAR(decoded->peak, 0.5f, 0.1f);
  }
}

TEST_F(RecorderTest, ALostMicrophoneStopsTheRecordingAndKeepsWhatItHeard) {
  CapturedLog log;
  Recorder recorder(hub);
  auto const file = dir / "lost.opus";
  ASSERT_TRUE(recorder.start(file, {"", true, 1.0f}));
  push(1.0);
  settle(recorder, 1.0);
  backend->unplug(DeviceKind::capture, "Manual input");
  auto const deadline = std::chrono::steady_clock::now() + 10s;
  // The recorder ends the recording on its own after the loss, not necessarily before unplug()
  // returns, so the state is polled.
  while (recorder.snapshot().state == State::Recording && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  auto const snap = recorder.snapshot();
  EXPECT_EQ(snap.state, State::Stopped);
  EXPECT_TRUE(snap.deviceLost);
  EXPECT_NEAR(snap.seconds, 1.0, 0.05);
  EXPECT_TRUE(log.contains("[warning] recorder: the microphone was lost; the recording stops at 1.0 s")) << log.text();
  // The file is complete before anyone stops the recorder.
  auto const decoded = decode(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_NEAR(decoded->seconds, 1.0, 0.05);
  EXPECT_NEAR(decoded->peak, 0.5f, 0.1f);
  // Stopping a recorder that has already stopped must leave the finished file alone, which is why
  // it is decoded once more.
  recorder.stop();
  EXPECT_EQ(recorder.snapshot().state, State::Stopped);
  EXPECT_NEAR(decode(file)->seconds, 1.0, 0.05);

  // With no microphone there is nothing to record; once one is back, recording works.
  EXPECT_FALSE(recorder.start(dir / "none.opus", {"", true, 1.0f}));
  backend->plugIn(DeviceKind::capture, "Manual input");
  ASSERT_TRUE(recorder.start(dir / "again.opus", {"", true, 1.0f}));
  // A new start clears the flag left by the earlier loss.
  EXPECT_FALSE(recorder.snapshot().deviceLost);
  push(0.5);
  recorder.stop();
  EXPECT_NEAR(decode(dir / "again.opus")->seconds, 0.5, 0.05);
}

TEST_F(RecorderTest, ListeningReportsALostMicrophone) {
  Recorder recorder(hub);
  ASSERT_TRUE(recorder.listen({"", true, 1.0f}));
  EXPECT_FALSE(recorder.snapshot().deviceLost);
  backend->unplug(DeviceKind::capture, "Manual input");
  // There is no wait here: when only listening, the flag is set by the time unplug() returns.
  EXPECT_TRUE(recorder.snapshot().deviceLost);
  recorder.stop();
}

TEST_F(RecorderTest, PausedAudioIsLeftOutAndTheRestJoinsWithoutAGap) {
  Recorder recorder(hub);
  auto const file = dir / "paused.opus";
  ASSERT_TRUE(recorder.start(file, {"", true, 1.0f}));
  push(1.0);
  // The first second has to be encoded before the pause, because the checks below read the seconds
  // without waiting.
  settle(recorder, 1.0);
  recorder.pause();
  EXPECT_EQ(recorder.snapshot().state, State::Paused);
  push(1.0, 0.9f);  // heard by the meter, not recorded
  EXPECT_NEAR(recorder.snapshot().level, 0.9f, 0.05f);
  EXPECT_NEAR(recorder.snapshot().seconds, 1.0, 0.06);
  recorder.resume();
  // The paused second was exactly 440 cycles of the tone, so this push goes on at nearly the phase
  // where the recorded part left off, and the join doesn't cross zero for long.
  push(1.0);
  recorder.stop();
  EXPECT_NEAR(recorder.snapshot().seconds, 2.0, 0.05);
  auto const decoded = decode(file);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_NEAR(decoded->seconds, 2.0, 0.05);
  EXPECT_LT(decoded->peak, 0.7f);  // nothing of the louder paused part
  // No stretch of silence longer than 5 ms between the first and last 100 ms.
  std::size_t quiet = 0, longest = 0;
  // In this mono file 4800 samples are 100 ms and the 240 below are 5 ms. Written as a sum, the
  // condition also holds up for a file shorter than 4800 samples, where a subtraction from the
  // unsigned size would wrap around.
  for (std::size_t i = 4800; i + 4800 < decoded->samples.size(); ++i) {
    // The tone itself passes through the range below 0.01 within a sample or two at each zero
    // crossing, so only a real gap makes a long run.
    quiet = std::fabs(decoded->samples[i]) < 0.01f ? quiet + 1 : 0;
    longest = std::max(longest, quiet);
  }
  EXPECT_LT(longest, 240u);
}

TEST_F(RecorderTest, GainIsLimitedAndTheFileStaysWithinFullScale) {
  struct Case {
    float gain;
    float level;
    float filePeakAtLeast;
    float filePeakAtMost;
  };
  // A gain of 3.5 is cut to 2 and one of -1 is raised to 0. The meter shows 2.0 for a full-scale
  // tone, so it measures after the gain but before the clipping. The file may pass 1.0 slightly,
  // since a clipped tone overshoots when decoded.
  for (auto const& c : {Case{3.5f, 2.0f, 0.8f, 1.25f}, Case{2.0f, 2.0f, 0.8f, 1.25f}, Case{-1.0f, 0.0f, 0.0f, 0.01f}}) {
    Recorder recorder(hub);
    // All the cases write the same file, so each start must replace the previous recording. The
    // silent last case would fail on leftover sound.
    auto const file = dir / "gain.opus";
    ASSERT_TRUE(recorder.start(file, {"", true, c.gain}));
    push(1.0, 1.0f);
    EXPECT_NEAR(recorder.snapshot().level, c.level, 0.02f) << c.gain;
    recorder.stop();
    auto const decoded = decode(file);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_GE(decoded->peak, c.filePeakAtLeast) << c.gain;
    EXPECT_LE(decoded->peak, c.filePeakAtMost) << c.gain;  // a gain of 2 unclipped would reach 2
  }
}

TEST_F(RecorderTest, FailuresSayWhatWentWrong) {
  std::filesystem::create_directories(dir / "elsewhere");
  testing::writeFile(dir / "elsewhere" / "precious", "keep me");
  // A link in place of the recording file must make start() fail, and the file it points to is
  // read again at the end to show that nothing was written through it.
  std::filesystem::create_symlink(dir / "elsewhere" / "precious", dir / "planted.opus");
  struct Case {
    char const* name;
    std::filesystem::path file;
    std::function<void()> arrange;
    // Stands in for starting the writer thread. The last case throws the same error std::thread
    // gives when the system has no thread left.
    Recorder::ThreadStarter starter;
    char const* text;
  };
  std::vector<Case> const cases{
      {"missing folder", dir / "no" / "such" / "a.opus", {}, {}, "Couldn't create the recording file"},
      {"planted link", dir / "planted.opus", {}, {}, "Couldn't create the recording file"},
      {"no device", dir / "b.opus", [this] { backend->setAvailable(false); }, {}, "Couldn't open the microphone"},
      {"no writer thread", dir / "c.opus", {},
       [](std::function<void()>) -> std::thread {
         throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
       },
       "Couldn't start recording"},
  };
  for (auto const& c : cases) {
    // Undoes the "no device" case, which would otherwise make the next case fail at the microphone
    // and not at the thread.
    backend->setAvailable(true);
    if (c.arrange) c.arrange();
    CapturedLog log;
    Recorder recorder(hub, c.starter);
    EXPECT_FALSE(recorder.start(c.file, {"", true, 1.0f})) << c.name;
    auto const snap = recorder.snapshot();
    EXPECT_EQ(snap.state, State::Failed) << c.name;
    EXPECT_EQ(snap.error, c.text) << c.name;
    EXPECT_TRUE(log.contains(std::string("[warning] recorder: ") + c.text)) << c.name;
    EXPECT_FALSE(backend->isOpen(DeviceKind::capture, "")) << c.name << ": the microphone is released";
    // stop() doesn't turn Failed into Stopped, so the failure stays visible.
    recorder.stop();
    EXPECT_EQ(recorder.snapshot().state, State::Failed) << c.name;
  }
  EXPECT_EQ(testing::readFile(dir / "elsewhere" / "precious"), "keep me");

  // After a failure a new start clears the text.
  backend->setAvailable(true);
  Recorder recorder(hub);
  EXPECT_FALSE(recorder.start(dir / "no" / "x.opus", {}));
  EXPECT_TRUE(recorder.start(dir / "ok.opus", {}));
  EXPECT_EQ(recorder.snapshot().state, State::Recording);
  EXPECT_EQ(recorder.snapshot().error, "");
}

TEST_F(RecorderTest, AFullDiskFailsTheRecording) {
  Recorder recorder(hub);
  CapturedLog log;
  // On Linux /dev/full opens normally but refuses every write with "no space left", so start()
  // succeeds and the failure comes from the writer.
  ASSERT_TRUE(recorder.start("/dev/full", {"", true, 1.0f}));
  // Buffering can delay the first refused write, so up to 20 s of audio go in, one second at a
  // time, until the failure shows.
  for (int i = 1; i <= 20 && recorder.snapshot().state != State::Failed; ++i) {
    push(1.0);
    settle(recorder, i);  // returns once encoded, or once failed
  }
  auto const snap = recorder.snapshot();
  EXPECT_EQ(snap.state, State::Failed);
  EXPECT_EQ(snap.error, "Couldn't write the recording");
  auto const seconds = snap.seconds;
  push(0.5);
  recorder.stop();  // encodes whatever was queued before it returns
  EXPECT_EQ(recorder.snapshot().seconds, seconds);  // nothing more is encoded
  EXPECT_EQ(recorder.snapshot().state, State::Failed);
  // Later audio and the stop must not log the same failure again.
  EXPECT_EQ(log.count("recorder: Couldn't write the recording"), 1);
}

TEST_F(RecorderTest, ListeningMovesTheMeterAndWritesNothing) {
  Recorder recorder(hub);
  ASSERT_TRUE(recorder.listen({"", true, 1.5f}));
  EXPECT_EQ(recorder.snapshot().state, State::Idle);
  push(0.1, 0.5f);
  // The meter includes the gain: 0.5 times 1.5 is 0.75.
  EXPECT_NEAR(recorder.snapshot().level, 0.75f, 0.02f);
  EXPECT_EQ(recorder.snapshot().seconds, 0);
  recorder.stop();
  // Listening keeps the state at Idle, yet stopping it ends in Stopped, unlike a stop on a fresh
  // recorder.
  EXPECT_EQ(recorder.snapshot().state, State::Stopped);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_FALSE(backend->isOpen(DeviceKind::capture, ""));
}

TEST_F(RecorderTest, StatesChangeOnlyWhereTheyMay) {
  Recorder recorder(hub);
  auto const fresh = recorder.snapshot();
  EXPECT_EQ(fresh.state, State::Idle);
  EXPECT_EQ(fresh.seconds, 0);
  EXPECT_EQ(fresh.level, 0);
  EXPECT_EQ(fresh.error, "");
  // With nothing started, these four calls must have no effect, and a repeated stop must not
  // block.
  recorder.stop();
  recorder.stop();
  recorder.pause();
  recorder.resume();
  EXPECT_EQ(recorder.snapshot().state, State::Idle);

  ASSERT_TRUE(recorder.start(dir / "a.opus", {}));
  recorder.resume();
  EXPECT_EQ(recorder.snapshot().state, State::Recording);
  recorder.stop();
  recorder.pause();
  recorder.resume();
  EXPECT_EQ(recorder.snapshot().state, State::Stopped);
}

TEST_F(RecorderTest, StartingAgainFinishesTheFirstFile) {
  Recorder recorder(hub);
  ASSERT_TRUE(recorder.start(dir / "first.opus", {}));
  push(1.0);
  // Starting while recording first completes the running file, so the first one can be decoded
  // while the second is still being recorded.
  ASSERT_TRUE(recorder.start(dir / "second.opus", {"", false, 1.0f}));
  auto const first = decode(dir / "first.opus");
  ASSERT_TRUE(first.has_value());
  EXPECT_NEAR(first->seconds, 1.0, 0.05);
  push(0.5);
  recorder.stop();
  auto const second = decode(dir / "second.opus");
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->channels, 2);
  EXPECT_NEAR(second->seconds, 0.5, 0.05);
}

TEST_F(RecorderTest, AMicrophoneNoDeviceHasRecordsFromTheDefault) {
  CapturedLog log;
  Recorder recorder(hub);
  // An unknown name doesn't refuse the recording; it goes on with the default input and leaves a
  // warning.
  ASSERT_TRUE(recorder.start(dir / "a.opus", {"Studio mic", true, 1.0f}));
  push(0.5);
  recorder.stop();
  EXPECT_NEAR(recorder.snapshot().seconds, 0.5, 0.05);
  EXPECT_TRUE(log.contains("audio: \"Studio mic\" isn't there, using the default"));
}

}  // namespace
}  // namespace talvoro::audio
