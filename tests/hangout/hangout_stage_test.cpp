// The stage on the spatial engine driven by a manual output: where voices
// stand, what kind of feed each gets, how pulled blocks are converted, the
// earcons and one-off sounds, and the device choice.
#include "hangout/hangout_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "audio/sound_pack.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/captured_log.h"
#include "tests/support/clipping.h"
#include "tests/support/temp_dir.h"

namespace talvoro::hangout {
namespace {

// Drives a HangoutStage through its own calls and reads the result at three points: the engine
// source behind a voice, the samples a voice's pull hands back, and the blocks the rig's output
// renders. Expected places come from one angle-to-position helper and are compared with a small
// tolerance, against stagePlacement directly or against a snapshot of a voice's feed. The order of
// calls matters: a stage has to be started before a voice gets a source or a sound can load or
// play. Voice handles are kept past removal and stop, which is how the tests see a source return
// to -1.
StagePosition at(float degrees) {
  float const r = degrees * 3.14159265f / 180.0f;
  // Zero degrees is straight ahead at z = -1.5 and positive angles go to the right: 25 degrees
  // gives x = 0.634, z = -1.359.
  return {1.5f * std::sin(r), -1.5f * std::cos(r)};
}

// A size mismatch ends this helper before the loop can index past the shorter list, but the
// calling test goes on. The tolerance absorbs rounding in the sine and cosine.
void expectNear(std::vector<StagePosition> const& got, std::vector<StagePosition> const& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << i;
    EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << i;
  }
}

TEST(HangoutStageTest, VoicesStandOnAnArcInFrontOfTheListener) {
  struct Case {
    std::vector<bool> centred;
    std::vector<float> degrees;
  };
  // Neighbours stand 50 degrees apart until the arc from -75 to 75 is full, then share its 150
  // degrees: five voices get 150 / 4 = 37.5, six get 150 / 5 = 30. In the mixed case the two
  // uncentred voices are spaced as if alone, at -25 and 25.
  Case const cases[] = {
      {{false}, {0}},
      {{false, false}, {-25, 25}},
      {{false, false, false, false}, {-75, -25, 25, 75}},
      {{false, false, false, false, false}, {-75, -37.5f, 0, 37.5f, 75}},
      {{false, false, false, false, false, false}, {-75, -45, -15, 15, 45, 75}},
      // the centred voice is left out of the spacing and given the first place
      {{false, true, false}, {-25, -25, 25}},
      {{true}, {0}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.centred.size());
    std::vector<StagePosition> want;
    for (float d : c.degrees) want.push_back(at(d));
    expectNear(stagePlacement(c.centred), want);
  }
  // Written out as plain coordinates, so a mistake in at() can't hide in both the expected and the
  // actual value.
  expectNear(stagePlacement({false}), {{0.0f, -1.5f}});
}

// The defaults describe a voice with no engine source: exists stays false and the other fields
// mean nothing.
struct Feed {
  bool exists = false;
  bool stationary = false;
  float x = 0, z = 0;
  std::uint32_t channels = 0;
};

// Copies the source's state and the voice's channel count under the voice's lock, so both belong
// to the same feed even if the stage replaces it afterwards.
Feed feedOf(Voice& v) {
  std::lock_guard guard(v.lock);
  Feed f;
  auto* s = spatial::sa_source_for(v.source);
  if (s == nullptr) return f;
  f.exists = true;
  f.stationary = s->stationary != 0;
  f.x = s->x.load();
  f.z = s->z.load();
  f.channels = v.channels;
  return f;
}

TEST(HangoutStageTest, SpatialVoicesArePlacedAndCentredOrPlainVoicesPlayAsStereo) {
  HangoutStage stage;
  auto rig = HangoutStageTestPeer::start(stage);
  stage.setSpatial(true);
  auto a = stage.addVoice("a", false);
  auto b = stage.addVoice("b", true);
  auto c = stage.addVoice("c", false);
  EXPECT_EQ(stage.addVoice("b", false), b);  // the existing voice, unchanged
  EXPECT_TRUE(b->centred);

  // The centred voice takes no slot, so the outer two stand at -25 and 25 like a pair. Placed
  // voices are fed mono, for the engine to position; the centred one keeps its two channels.
  auto const fa = feedOf(*a), fb = feedOf(*b), fc = feedOf(*c);
  ASSERT_TRUE(fa.exists && fb.exists && fc.exists);
  EXPECT_FALSE(fa.stationary);
  EXPECT_EQ(fa.channels, 1u);
  EXPECT_NEAR(fa.x, at(-25).x, 1e-4f);
  EXPECT_NEAR(fc.x, at(25).x, 1e-4f);
  EXPECT_TRUE(fb.stationary);
  EXPECT_EQ(fb.channels, 2u);

  // Uncentring one voice moves the others too: three placed voices stand at -50, 0 and 50. Taking
  // the first away leaves a pair, so b moves from 0 to -25.
  stage.setCentred("b", false);  // three placed voices now
  EXPECT_FALSE(feedOf(*b).stationary);
  EXPECT_NEAR(feedOf(*a).x, at(-50).x, 1e-4f);
  EXPECT_NEAR(feedOf(*b).x, 0.0f, 1e-4f);

  stage.removeVoice("a");
  EXPECT_EQ(a->source, -1);
  EXPECT_NEAR(feedOf(*b).x, at(-25).x, 1e-4f);

  stage.setSpatial(false);  // every voice becomes a stationary stereo feed
  for (auto const& v : {b, c}) {
    EXPECT_TRUE(feedOf(*v).stationary);
    EXPECT_EQ(v->channels, 2u);
  }
  // An unchanged source number shows that the feed was kept and not built anew, which could
  // interrupt a voice that is playing.
  auto const before = c->source;
  stage.setCentred("c", true);  // with spatial audio off only the flag changes
  EXPECT_TRUE(c->centred);
  EXPECT_EQ(c->source, before);

  stage.stop();
  EXPECT_EQ(b->source, -1);
  EXPECT_FALSE(stage.voice("b"));
}

TEST(HangoutStageTest, PulledBlocksAreConvertedToTheFeedsChannelsWithVolumeAndGain) {
  HangoutStage stage;
  auto rig = HangoutStageTestPeer::start(stage);
  stage.setSpatial(true);
  stage.setVolume(0.5f);
  auto placed = stage.addVoice("a", false);
  auto centred = stage.addVoice("b", true);
  placed->volume.store(2.0f);
  centred->volume.store(0.5f);
  auto const input = std::make_shared<BlockInput>();
  float out[8] = {};
  EXPECT_EQ(placed->pull(out, 4, 1), 0u) << "no input: nothing";
  placed->listen(input);
  centred->listen(input);

  // Four interleaved samples are two stereo frames, and pull counts frames. The first comes out as
  // (0.2 + 0.6) / 2 x 2 x 0.5 = 0.4.
  input->give({0.2f, 0.6f, -0.4f, 0.0f});
  ASSERT_EQ(placed->pull(out, 4, 1), 2u);  // (L + R) / 2 x 2 x 0.5
  EXPECT_FLOAT_EQ(out[0], 0.4f);
  EXPECT_FLOAT_EQ(out[1], -0.2f);

  input->give({0.8f, 0.8f, -0.4f, -0.2f});
  ASSERT_EQ(centred->pull(out, 4, 2), 2u);  // each side x 0.5 x 0.5
  // Exact comparison works here because the two factors of 0.5 are powers of two and lose no bits:
  // 0.8 becomes 0.2 and -0.2 becomes -0.05.
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{0.2f, 0.2f, -0.1f, -0.05f}));
  EXPECT_GT(centred->lastAudible.load().time_since_epoch().count(), 0);

  auto const stats = stage.voiceStats();
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0].first, "a");
  // The peak is that of the input, before mixing and volume: 0.6 was the loudest sample given,
  // while the loudest one pulled out was 0.4.
  EXPECT_FLOAT_EQ(stats[0].second.peak, 0.6f);
  EXPECT_EQ(placed->peak.load(), 0.0f);  // taken by the read

  // Silence still counts as a delivered frame but leaves lastAudible at its zero start, so a voice
  // that sends only zeros is not taken for one that is heard.
  auto silent = stage.addVoice("c", false);
  silent->listen(input);
  input->give({0.0f, 0.0f});
  EXPECT_EQ(silent->pull(out, 4, 1), 1u);
  EXPECT_EQ(silent->lastAudible.load().time_since_epoch().count(), 0);
  EXPECT_EQ(silent->pull(out, 4, 1), 0u) << "nothing came: nothing, at once";
}

// The engine's device thread pulls each voice as it renders a block: what
// the input gives reaches the voice's feed with no thread of the voice's
// own, and a voice taken off the stage is pulled no more.
TEST(HangoutStageTest, TheDeviceCallbackPullsEveryVoiceItRenders) {
  HangoutStage stage;
  auto rig = HangoutStageTestPeer::start(stage);
  stage.setSpatial(true);
  auto placed = stage.addVoice("a", false);
  auto centred = stage.addVoice("b", true);
  auto const one = std::make_shared<BlockInput>();
  auto const two = std::make_shared<BlockInput>();
  placed->listen(one);
  centred->listen(two);
  // Each block's input is given before the output is pulled, because the voices are asked for it
  // during that pull. A block is 256 frames, so 512 interleaved samples.
  for (int block = 0; block < 20; ++block) {
    one->give(std::vector<float>(2 * 256, 0.25f));
    two->give(std::vector<float>(2 * 256, 0.25f));
    rig->output->pull(256);
  }
  // Pushed counts frames, not samples: 20 x 256 = 5120 for the mono and the stereo feed alike.
  EXPECT_EQ(placed->stats(false).pushed, 20u * 256);
  EXPECT_EQ(centred->stats(false).pushed, 20u * 256);
  EXPECT_GE(one->pullsSoFar(), 20);
  // No new input was given for this block, so what sounds here was handed to the feeds earlier.
  auto const played = rig->output->pull(256);
  EXPECT_GT(std::abs(played[0]) + std::abs(played[1]), 0.01f) << "the voices are heard";

  stage.removeVoice("a");
  rig->output->pullBlocks(4);  // the feed fades out
  // The count is taken only after the fade, since the engine may still pull the removed voice
  // while it fades. The other voice goes on through both runs of four blocks, hence 20 + 8.
  int const pulls = one->pullsSoFar();
  rig->output->pullBlocks(4);
  EXPECT_EQ(one->pullsSoFar(), pulls);
  EXPECT_GE(two->pullsSoFar(), 20 + 8);
}

TEST(HangoutStageTest, VolumeIsClampedAndCopiedIntoEveryVoice) {
  HangoutStage stage;  // no engine needed
  auto v = stage.addVoice("a", false);
  for (auto const& [given, stored] : {std::pair{1.7f, 1.0f}, {-0.2f, 0.0f}, {0.3f, 0.3f}}) {
    stage.setVolume(given);
    EXPECT_EQ(stage.hangoutVolume(), stored);
    EXPECT_EQ(v->gain.load(), stored);
  }
  // A voice added later starts with the volume already set, not with full gain.
  EXPECT_EQ(stage.addVoice("b", false)->gain.load(), 0.3f);
  EXPECT_FALSE(stage.deviceStats());
  EXPECT_EQ(stage.clippedSamples(), 0u);
  EXPECT_EQ(v->source, -1);  // nothing is placed while stopped
}

TEST(HangoutStageTest, EarconsComeOnlyFromTheHangoutWavEntriesUnderShortNames) {
  testing::CapturedLog log;
  testing::TempDir dir;
  audio::SoundPackKey key{};
  key[0] = 7;
  auto const tone = spatial::testing::wavBytes(spatial::testing::sine(480, 1, 440, 0.5f, 48000), 1, 48000);
  std::vector<unsigned char> const wav(tone.begin(), tone.end());
  // Only the first two should load: the third is too short to decode, the fourth holds good sound
  // but lacks the .wav ending, and the fifth lies outside hangouts/.
  ASSERT_TRUE(audio::writeSoundPack(dir.path() / "s.pak", key,
                                    {{"hangouts/join.wav", wav},
                                     {"hangouts/leave.wav", wav},
                                     {"hangouts/broken.wav", {1, 2, 3}},
                                     {"hangouts/notes.txt", wav},
                                     {"app/new-message.wav", wav}}));
  audio::SoundPack pack(dir.path() / "s.pak", [key] { return key; });

  HangoutStage stage;
  stage.loadEarcons(pack);  // not started: nothing
  auto rig = HangoutStageTestPeer::start(stage);
  stage.loadEarcons(pack);
  EXPECT_EQ(HangoutStageTestPeer::earcons(stage), (std::vector<std::string>{"join", "leave"}));
  // Exactly one warning also shows that the call before the start didn't try to load anything, or
  // there would be two.
  EXPECT_EQ(log.count("[warning] stage: couldn't load the sound broken"), 1);

  stage.setVolume(0.5f);
  stage.playEarcon("join", 0.8f);
  stage.playEarcon("new-message", 1.0f);  // not an earcon
  stage.playEarcon("hangouts/join.wav", 1.0f);
  auto const played = rig->played();
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].first, "join");
  // The earcon's own volume times the stage's: 0.8 x 0.5.
  EXPECT_FLOAT_EQ(played[0].second, 0.4f);
}

TEST(HangoutStageTest, PlaysOnlyWhileStartedAndLoadsEachSoundOnce) {
  testing::CapturedLog log;
  HangoutStage stage;
  int loads = 0;
  auto const tone = spatial::testing::wavBytes(spatial::testing::sine(480, 1, 440, 0.5f, 48000), 1, 48000);
  auto const loader = [&]() -> std::optional<std::vector<unsigned char>> {
    ++loads;
    return std::vector<unsigned char>(tone.begin(), tone.end());
  };
  // Refused before the loader runs, so a stopped stage costs no read of the sound.
  EXPECT_FALSE(stage.playSound("app/new-message.wav", loader, 0.5f));
  EXPECT_EQ(loads, 0);

  auto rig = HangoutStageTestPeer::start(stage);
  EXPECT_TRUE(stage.playSound("app/new-message.wav", loader, 0.5f));
  // The second play finds the sound under its name without calling the loader, and its volume of
  // 3.0 is held to 1.0.
  EXPECT_TRUE(stage.playSound("app/new-message.wav", loader, 3.0f));
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(rig->played(), (std::vector<std::pair<std::string, float>>{{"app/new-message.wav", 0.5f},
                                                                         {"app/new-message.wav", 1.0f}}));

  int empty = 0;
  auto const nothing = [&]() -> std::optional<std::vector<unsigned char>> {
    ++empty;
    return std::nullopt;
  };
  EXPECT_FALSE(stage.playSound("missing", nothing, 1.0f));
  EXPECT_FALSE(stage.playSound("missing", nothing, 1.0f));  // a failed load is tried again
  EXPECT_EQ(empty, 2);
  EXPECT_EQ(log.count("[warning] stage: couldn't load the sound missing"), 2);
  // Here the loader succeeds but its bytes can't be decoded, which must fail just as a missing
  // sound does.
  auto const garbage = [] { return std::optional<std::vector<unsigned char>>(std::vector<unsigned char>{1, 2}); };
  EXPECT_FALSE(stage.playSound("garbage", garbage, 1.0f));

  stage.stop();
  EXPECT_FALSE(stage.playSound("app/new-message.wav", loader, 1.0f));
}

// The built pack's sounds at the default volumes, together as a hangout
// plays them: never at full scale, and nothing counted as clipped.
TEST(HangoutStageTest, TheBuiltPacksSoundsTogetherNeverClip) {
  auto const built = std::filesystem::path(std::getenv("TALVORO_BINARY_DIR")) / "Resources" / "sounds.pak";
  audio::SoundPack pack(built, [] { return audio::appSoundPackKey(); });
  struct Case {
    char const* name;
    std::vector<std::string> earcons;
    std::vector<std::string> sounds;  // the program's own, through the stage
  };
  Case const cases[] = {
      {"a person joins the audience and says hello", {"join-audience", "chat"}, {}},
      {"brought to the stage and unmuted", {"join-stage", "unmute"}, {}},
      {"a message and a notification", {}, {"app/new-message.wav", "app/new-notification.wav"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    HangoutStage stage;
    auto rig = HangoutStageTestPeer::start(stage);
    stage.loadEarcons(pack);
    for (auto const& name : c.earcons) stage.playEarcon(name, 1.0f);
    for (auto const& name : c.sounds) ASSERT_TRUE(stage.playSound(name, [&] { return pack.read(name); }, 1.0f));
    // Makes sure every sound really started; the clipping checks below would pass just as well on
    // silence.
    ASSERT_EQ(rig->played().size(), c.earcons.size() + c.sounds.size());
    // 94 blocks of 256 frames are 24064 frames, 0.501 s at 48000 Hz.
    auto const out = rig->output->pullBlocks(94);  // half a second
    EXPECT_GT(spatial::testing::peak(out), 0.9) << "heard together";
    EXPECT_EQ(testing::fullScaleSamples(out), 0u);
    EXPECT_EQ(stage.clippedSamples(), 0u);
  }
}

// Every code of the engine, and one it may add later, becomes a sentence
// that says what to do, never the code's own name.
TEST(HangoutStageTest, EngineCodesBecomeSentencesToActOn) {
  using F = format::HangoutAudioFailure;
  struct Case {
    std::uint32_t code;
    F failure;
  };
  // Memory, the output device and spatial sound have failures of their own; the other codes, and
  // the unknown 99, fall to internal.
  Case const cases[] = {
      {SA_ERROR_INVALID_ARGS, F::internal},     {SA_ERROR_NOT_INITIALIZED, F::internal},
      {SA_ERROR_ALREADY_INITIALIZED, F::internal}, {SA_ERROR_OUT_OF_MEMORY, F::memory},
      {SA_ERROR_DEVICE_FAILED, F::outputDevice}, {SA_ERROR_PHONON_FAILED, F::spatialSound},
      {SA_ERROR_BUFFER_NOT_FOUND, F::internal},  {SA_ERROR_NO_FREE_SOURCE, F::internal},
      {SA_ERROR_INVALID_SOURCE, F::internal},    {SA_ERROR_DECODE_FAILED, F::internal},
      {99, F::internal},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(audioFailureOf(c.code), c.failure);
    std::string const text = format::hangoutAudioFailureText(audioFailureOf(c.code));
    // Searching backwards from position 0 can match only at the very start, so this means "begins
    // with".
    EXPECT_EQ(text.rfind("Couldn't start hangout audio", 0), 0u) << text;
    EXPECT_EQ(text.find("SA_"), std::string::npos) << text;
    EXPECT_EQ(text.find(sa_result_string(c.code)), std::string::npos) << text;
  }
}

TEST(HangoutStageTest, StartFailureAndDeviceChoice) {
  testing::CapturedLog log;
  {
    // The inner block destroys this stage, then its rig, before the working pair below is made.
    StageRig rig;
    rig.output->openSucceeds = false;
    HangoutStage stage;
    EXPECT_EQ(stage.start(""), format::hangoutAudioFailureText(format::HangoutAudioFailure::outputDevice));
    EXPECT_FALSE(stage.running());
    // The engine's code stays in the log, never in what is said.
    EXPECT_EQ(log.count("[warning] stage: couldn't start (SA_ERROR_DEVICE_FAILED)"), 1);
  }
  StageRig rig;
  HangoutStage stage;
  ASSERT_EQ(stage.start("Headset"), std::nullopt);
  EXPECT_EQ(log.count("[info] stage: started at 48000 Hz"), 1);
  EXPECT_EQ(rig.output->openedNames.back(), "Headset");
  EXPECT_EQ(log.count("stage: playing on \"Headset\" (manual, 48000 Hz, period 256 x 2)"), 1);
  auto const opened = rig.output->openedNames.size();
  stage.setOutputDevice("Nowhere");
  EXPECT_EQ(log.count("[warning] stage: output \"Nowhere\" not found, keeping the current one"), 1);
  // An unknown name must not reopen anything, so the sound goes on undisturbed.
  EXPECT_EQ(rig.output->openedNames.size(), opened);
  stage.setOutputDevice("");  // the default
  EXPECT_EQ(rig.output->openedNames.back(), "Speakers");
  ASSERT_TRUE(stage.deviceStats());
  EXPECT_EQ(stage.deviceStats()->backend, "manual");
  EXPECT_EQ(stage.start("Speakers"), std::nullopt);  // already started: nothing changes
}

}  // namespace
}  // namespace talvoro::hangout
