// The echo canceller: how much of the far end each microphone block
// consumes, when the block is processed, the tap's mix-down, a module that
// fails, and the real module taking an echo out of the microphone.
#include "hangout/echo_canceller.h"
#include "hangout/sample_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/liveroom/audio_processing.h"
#include "tests/support/captured_log.h"
#include "tests/support/tone.h"

namespace talvoro::hangout {
namespace {

// Held through a shared_ptr because the canceller owns the module itself. The test keeps its own
// hold, both to read the record and to switch on a failure later.
struct Calls {
  std::vector<std::vector<std::int16_t>> reverse;
  int processed = 0;
  bool failOnProcess = false;
};

// Halves every sample it processes, so a block of 1000s comes back as 500s and a block that was
// passed through is easy to tell apart.
class RecordingModule : public liveroom::AudioProcessingModule {
 public:
  explicit RecordingModule(std::shared_ptr<Calls> calls) : calls(std::move(calls)) {}
  Result<Unit> processStream(liveroom::AudioFrame& frame) override {
    if (calls->failOnProcess) return Error{0, "audio processing", "refused", {}};
    ++calls->processed;
    for (auto& s : frame.data) s = static_cast<std::int16_t>(s / 2);
    return Unit{};
  }
  Result<Unit> processReverseStream(liveroom::AudioFrame& frame) override {
    calls->reverse.push_back(frame.data);
    return Unit{};
  }
  Result<Unit> setStreamDelayMs(int) override { return Unit{}; }

 private:
  std::shared_ptr<Calls> calls;
};

// A double, as the module maker answers.
EchoCanceller::ModuleMaker::result_type madeOf(std::unique_ptr<liveroom::AudioProcessingModule> module) {
  return module;
}

// calls has to be declared before echo, because members are initialised in that order and the
// module maker copies the pointer.
struct Rig {
  std::shared_ptr<Calls> calls = std::make_shared<Calls>();
  EchoCanceller echo{[c = calls] { return madeOf(std::make_unique<RecordingModule>(c)); }};
  Rig() { EXPECT_TRUE(echo.prepare()); }
  // Samples are interleaved, two floats to a frame. tap() is static and finds its canceller
  // through the last argument.
  void play(std::size_t frames, float value = 0.25f) {
    std::vector<float> stereo(2 * frames, value);
    EchoCanceller::tap(stereo.data(), static_cast<std::uint32_t>(frames), 2, &echo);
  }
};

// The far end's ring is made for the first hangout: a canceller the
// session holds from start keeps nothing and taps nothing before then.
TEST(EchoCancellerTest, FarEndIsKeptOnlyOncePrepared) {
  auto calls = std::make_shared<Calls>();
  EchoCanceller echo{[calls] { return madeOf(std::make_unique<RecordingModule>(calls)); }};
  std::vector<float> stereo(2 * 480, 0.25f);
  EchoCanceller::tap(stereo.data(), 480, 2, &echo);
  EXPECT_EQ(echo.farWaiting(), 0u);
  EXPECT_FALSE(echo.available());
  ASSERT_TRUE(echo.prepare());
  EchoCanceller::tap(stereo.data(), 480, 2, &echo);
  // 480 and not 960: the frames tapped before prepare() were dropped, not kept for later.
  EXPECT_EQ(echo.farWaiting(), 480u);
  // A second hangout keeps the ring and what it holds.
  ASSERT_TRUE(echo.prepare());
  EXPECT_EQ(echo.farWaiting(), 480u);
}

TEST(EchoCancellerTest, EachBlockConsumesAtMostTwentyMillisecondsOfFarEnd) {
  struct Case {
    std::size_t waiting, blockFrames;
    bool enabled;
    std::size_t reverse, left;
    bool processed;
  };
  // At 48 kHz, 480 frames are 10 ms, so 20 ms is two reverse blocks. Of 1500 waiting, 960 are
  // handed over and the other 540 thrown away, so the far end can't fall behind. Of 700, one block
  // goes and 220 stay, too few for another. A block of the wrong size, or cancelling switched off,
  // still consumes the far end but leaves the microphone untouched.
  Case const cases[] = {
      {1500, 480, true, 2, 0, true},  // 540 skipped
      {700, 480, true, 1, 220, true},
      {300, 480, true, 0, 300, true},
      {1500, 479, true, 2, 0, false},
      {700, 481, true, 1, 220, false},
      {700, 480, false, 1, 220, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.waiting << " waiting, block of " << c.blockFrames);
    Rig rig;
    rig.echo.enabled = c.enabled;
    rig.play(c.waiting);
    std::vector<std::int16_t> block(c.blockFrames, 1000);
    auto const before = block;
    rig.echo.process(block.data(), block.size());
    EXPECT_EQ(rig.calls->reverse.size(), c.reverse);
    EXPECT_EQ(rig.echo.farWaiting(), c.left);
    EXPECT_EQ(rig.calls->processed, c.processed ? 1 : 0);
    if (c.processed) {
      EXPECT_EQ(block, std::vector<std::int16_t>(c.blockFrames, 500));
    }
    else EXPECT_EQ(block, before);  // byte for byte
  }
}

TEST(EchoCancellerTest, TheTapMixesDownAndTheFarEndIsScaledToSixteenBits) {
  Rig rig;
  // Neither no frames nor zero channels may add anything to the far end.
  EchoCanceller::tap(nullptr, 0, 2, &rig.echo);
  float const one[] = {0.5f};
  EchoCanceller::tap(one, 1, 0, &rig.echo);
  EXPECT_EQ(rig.echo.farWaiting(), 0u);

  std::vector<float> stereo;
  for (float v : {0.5f, -0.5f, 1.2f, 1.2f, -1.2f, -1.2f, 0.5f, 0.5f}) stereo.push_back(v);
  // Filled up to 480 frames, since a shorter far end would stay waiting and never reach the
  // module.
  stereo.resize(2 * 480, 0.0f);
  EchoCanceller::tap(stereo.data(), 480, 2, &rig.echo);
  std::vector<std::int16_t> block(480, 0);
  rig.echo.process(block.data(), block.size());
  ASSERT_EQ(rig.calls->reverse.size(), 1u);
  auto const& far = rig.calls->reverse[0];
  // 0.5 and -0.5 cancel out to 0. The two pairs of 1.2 go past full scale and are held at 32767
  // and -32767, and a pair of 0.5 averages to 0.5, which becomes 16384.
  EXPECT_EQ((std::vector<std::int16_t>(far.begin(), far.begin() + 4)),
            (std::vector<std::int16_t>{0, 32767, -32767, 16384}));
}

TEST(EchoCancellerTest, AFailureIsLoggedOnceThenEverythingPassesThrough) {
  testing::CapturedLog log;
  Rig rig;
  rig.echo.enabled = true;
  rig.calls->failOnProcess = true;
  for (int i = 0; i < 3; ++i) {
    rig.play(480);
    std::vector<std::int16_t> block(480, 1000);
    rig.echo.process(block.data(), block.size());
    EXPECT_EQ(block, std::vector<std::int16_t>(480, 1000));
  }
  EXPECT_EQ(log.count("[warning] echo: cancellation stopped: refused"), 1);
  EXPECT_EQ(log.count("[warning]"), 1);
  // Only the first round got as far as the module. After the failure the far end is no longer
  // handed over either.
  EXPECT_EQ(rig.calls->reverse.size(), 1u);
  EXPECT_FALSE(rig.echo.available());
  EXPECT_FALSE(rig.echo.prepare());  // a failure is for good
}

// Failing to make the module is not final, unlike a failure while processing: the next prepare()
// calls the maker again.
TEST(EchoCancellerTest, AModuleThatCannotBeMadeIsTriedAgain) {
  testing::CapturedLog log;
  int attempts = 0;
  EchoCanceller echo([&]() -> EchoCanceller::ModuleMaker::result_type {
    if (++attempts == 1) return Error{0, "audio processing", "no module", {}};
    return madeOf(std::make_unique<RecordingModule>(std::make_shared<Calls>()));
  });
  std::vector<std::int16_t> block(480, 1000);
  echo.enabled = true;
  // Processing must not call the maker. If it did, it would use up the failing first attempt and
  // the prepare() below would succeed.
  echo.process(block.data(), block.size());  // no module: pass-through
  EXPECT_EQ(block, std::vector<std::int16_t>(480, 1000));
  EXPECT_FALSE(echo.prepare());
  EXPECT_EQ(log.count("[warning] echo: WebRTC audio processing unavailable: no module"), 1);
  EXPECT_TRUE(echo.prepare());
  EXPECT_EQ(log.count("[info] echo: WebRTC audio processing ready"), 1);
}

TEST(EchoCancellerTest, TheRealModuleFailingOnACallStopsCancelling) {
  testing::CapturedLog log;
  EchoCanceller echo;
  ASSERT_TRUE(echo.prepare());
  echo.enabled = true;
  // Nothing was tapped, so no reverse call comes first and the second call is the stream itself.
  liveroom::AudioProcessingModule::failOnCall(2);  // the delay, then the stream: the second fails
  std::vector<std::int16_t> block(480, 1000);
  echo.process(block.data(), block.size());
  // The setting is static and would carry over into later tests, so it is put back before anything
  // is checked.
  liveroom::AudioProcessingModule::failOnCall(0);
  EXPECT_EQ(block, std::vector<std::int16_t>(480, 1000));
  EXPECT_FALSE(echo.available());
  EXPECT_EQ(log.count("[warning] echo: cancellation stopped:"), 1);
}

// Needs from below to, and to within the vector. The sum is a double because the squares of one
// second of loud samples would overflow an int.
double rms(std::vector<std::int16_t> const& v, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(v[i]) * v[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

std::vector<float> speechNoise(std::size_t n) {
  testing::SpeechNoise noise;
  std::vector<float> out(n);
  for (auto& s : out) s = noise.next();
  return out;
}

double echoLevelAfterFiveSeconds(bool enabled) {
  EchoCanceller echo;
  EXPECT_TRUE(echo.prepare());
  echo.enabled = enabled;
  std::size_t const blocks = 500;  // 5 s
  // 40 ms at 48 frames each, 1920 frames. The speaker plays far[delay + t] while the microphone
  // hears half of far[t], so the echo trails by that much: block 4 of the microphone starts at
  // far[1920], which was played in block 0.
  std::size_t const delay = 40 * 48;
  auto const far = speechNoise(blocks * 480 + delay);
  std::vector<std::int16_t> sent;
  for (std::size_t b = 0; b < blocks; ++b) {
    std::vector<float> stereo(2 * 480);
    for (std::size_t i = 0; i < 480; ++i) stereo[2 * i] = stereo[2 * i + 1] = far[delay + b * 480 + i];
    // The far end goes in before the microphone block of the same 10 ms, so it is waiting when
    // process() looks for it.
    EchoCanceller::tap(stereo.data(), 480, 2, &echo);
    std::vector<std::int16_t> mic(480);
    for (std::size_t i = 0; i < 480; ++i) mic[i] = toSample16(0.5f * far[b * 480 + i]);
    echo.process(mic.data(), mic.size());
    sent.insert(sent.end(), mic.begin(), mic.end());
  }
  // Leaves out the first four seconds, in which the canceller is still adapting to the echo.
  return rms(sent, sent.size() - 48000, sent.size());  // the last second
}

TEST(EchoCancellerTest, TheRealModuleTakesTheEchoOutOfTheMicrophone) {
  double const off = echoLevelAfterFiveSeconds(false);
  double const on = echoLevelAfterFiveSeconds(true);
  // Makes sure there is a real echo to remove; against near silence the ratio below would say
  // nothing. -10 dB means that at most about 0.32 of the level is left.
  ASSERT_GT(off, 100.0);
  EXPECT_LE(20.0 * std::log10(on / off), -10.0) << "off " << off << ", on " << on;
}

}  // namespace
}  // namespace talvoro::hangout
