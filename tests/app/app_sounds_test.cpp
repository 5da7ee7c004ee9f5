// The notification sounds with a moved clock and a manual-pull device: the
// per-sound gate, the switches and volume, the hangout stage played first with
// the sound-effects player as fallback, a missing pack, and the built pack.
#include "app/app_sounds.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>
#include <wx/fileconf.h>

#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/captured_log.h"
#include "tests/support/clipping.h"
#include "tests/support/temp_dir.h"

namespace talvoro::app {

// Checks when AppSounds starts a sound, through which player and how loud. The fixture writes a
// pack of generated tones and builds AppSounds on it; a test then moves the clock by hand, changes
// stored settings and calls play or preview. What happened is read from the number of sounds the
// effects player holds, the hangout stage's rig, the log, or samples pulled from the backend. The
// last two tests use the pack made by the build, with its own key, so the build's output must be
// in place.
class AppSoundsTestPeer {
 public:
  static std::size_t effectsHeld(AppSounds const& sounds) { return sounds.effects.heldSounds(); }
};

namespace {

using namespace std::chrono_literals;
using hangout::HangoutSession;
using hangout::HangoutSessionTestPeer;
using hangout::HangoutStageTestPeer;

// A short mono 16-bit WAV tone.
std::vector<unsigned char> tone() {
  constexpr std::uint32_t rate = 48000;
  constexpr std::uint32_t frames = 4800;
  std::vector<unsigned char> out;
  // WAV numbers are little-endian, so the lowest byte goes first: 48000, which is 0xBB80, is
  // written as 80 BB 00 00.
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto put16 = [&](std::uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
  };
  auto text = [&](char const* s) { out.insert(out.end(), s, s + 4); };
  text("RIFF");
  // The RIFF size leaves out the first 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36, and with 9600 bytes of samples 9636.
  put32(36 + frames * 2);
  text("WAVE");
  text("fmt ");
  put32(16);
  put16(1);
  put16(1);
  put32(rate);
  put32(rate * 2);
  put16(2);
  put16(16);
  text("data");
  put32(frames * 2);
  for (std::uint32_t i = 0; i < frames; ++i) {
    // The value goes through a signed integer first, because converting a negative floating-point
    // number straight to an unsigned type is undefined.
    put16(static_cast<std::uint16_t>(static_cast<std::int16_t>(12000 * std::sin(i * 2 * M_PI * 440 / rate))));
  }
  return out;
}

audio::SoundPackKey testKey() {
  audio::SoundPackKey key{};
  key.fill(7);
  return key;
}

class AppSoundsTest : public ::testing::Test {
 protected:
  AppSoundsTest() {
    // Set returns the configuration that was current before, and the caller owns it, hence the
    // delete. A file in the test's own folder keeps settings from carrying over between tests.
    delete wxConfigBase::Set(
        new wxFileConfig("talvoro-test", "", (dir.path() / "prefs.ini").string(), "", wxCONFIG_USE_LOCAL_FILE));
    std::map<std::string, std::vector<unsigned char>> files;
    for (auto const& info : kAppSounds) files[std::string("app/") + info.key + ".wav"] = tone();
    EXPECT_TRUE(audio::writeSoundPack(dir.path() / "sounds.pak", testKey(), files));
    pack = std::make_unique<audio::SoundPack>(dir.path() / "sounds.pak", [] { return testKey(); });
    sounds = std::make_unique<AppSounds>(*services.hangout, *pack, [this] { return services.now; }, services.hub);
  }
  ~AppSoundsTest() override {
    // The player goes while a configuration is still set; left to the member destructors, it would
    // go after the configuration was removed.
    sounds.reset();
    delete wxConfigBase::Set(nullptr);
  }

  // The held sounds stand for the sounds started so far: the tests that compare this count never
  // pull the backend.
  std::size_t effectsPlayed() const { return AppSoundsTestPeer::effectsHeld(*sounds); }

  testing::TempDir dir;
  testing::AppServices services;
  std::unique_ptr<audio::SoundPack> pack;
  std::unique_ptr<AppSounds> sounds;
};

TEST_F(AppSoundsTest, EachSoundPlaysAtMostOncePer500Milliseconds) {
  struct Step {
    AppSound sound;
    std::chrono::milliseconds after;  // since the previous step
    std::size_t played;               // sounds started so far
  };
  // On the test's clock the steps fall at 0, 100, 100, 499, 500, 1100 and 1100 ms. The pass at 500
  // ms also shows that a refused play does not restart the gate, or the refusal at 499 ms would
  // hold it shut.
  std::vector<Step> const steps = {
      {AppSound::NewMessage, 0ms, 1},        // the first play always passes
      {AppSound::NewMessage, 100ms, 1},      // 100 ms later: gated
      {AppSound::NewNotification, 0ms, 2},   // another sound has its own gate
      {AppSound::NewMessage, 399ms, 2},      // 499 ms after the first: still gated
      {AppSound::NewMessage, 1ms, 3},        // exactly 500 ms: passes
      {AppSound::NewMessage, 600ms, 4},
      {AppSound::NewPondle, 0ms, 5},
  };
  for (auto const& s : steps) {
    services.now += s.after;
    sounds->play(s.sound);
    EXPECT_EQ(effectsPlayed(), s.played) << appSoundInfo(s.sound).key;
  }
}

// The clock stands still here, so a gate started by a refused play or by a preview would block the
// next play and show in the count.
TEST_F(AppSoundsTest, SwitchesGatePlayButNotPreview) {
  AppSounds::setEnabled(AppSound::NewPondle, false);
  sounds->play(AppSound::NewPondle);
  EXPECT_EQ(effectsPlayed(), 0u);
  AppSounds::setEnabled(AppSound::NewPondle, true);
  sounds->play(AppSound::NewPondle);  // the off play did not start the gate
  EXPECT_EQ(effectsPlayed(), 1u);

  AppSounds::setEnabled(AppSound::NewMessage, false);
  sounds->preview(AppSound::NewMessage);
  EXPECT_EQ(effectsPlayed(), 2u);
  AppSounds::setEnabled(AppSound::NewMessage, true);
  sounds->play(AppSound::NewMessage);  // a preview does not start the gate
  EXPECT_EQ(effectsPlayed(), 3u);
}

TEST_F(AppSoundsTest, VolumeIsClampedOnReadingAndWriting) {
  struct Case {
    char const* stored;  // nullptr: absent
    float read;
  };
  for (Case const c : {Case{nullptr, 1.0f}, Case{"1.5", 1.0f}, Case{"-0.2", 0.0f}, Case{"0.25", 0.25f},
                       Case{"loud", 1.0f}, Case{"nan", 1.0f}}) {
    SCOPED_TRACE(c.stored ? c.stored : "absent");
    wxConfigBase::Get()->DeleteAll();
    if (c.stored) wxConfigBase::Get()->Write("/Sounds/Volume", wxString(c.stored));
    EXPECT_EQ(AppSounds::volume(), c.read);
  }
  AppSounds::setVolume(2.0f);
  // Read straight from the configuration: volume() clamps too and would hide a value stored out of
  // range.
  double stored = 0;
  ASSERT_TRUE(wxConfigBase::Get()->Read("/Sounds/Volume", &stored));
  EXPECT_EQ(stored, 1.0);
  AppSounds::setVolume(-3.0f);
  ASSERT_TRUE(wxConfigBase::Get()->Read("/Sounds/Volume", &stored));
  EXPECT_EQ(stored, 0.0);
}

TEST_F(AppSoundsTest, InAHangoutTheStagePlaysFirstAndTheEffectsPlayerIsTheFallback) {
  HangoutSessionTestPeer peer(*services.hangout);
  AppSounds::setVolume(0.5f);
  peer.setState(HangoutSession::State::Connected);
  auto rig = HangoutStageTestPeer::start(peer.stage());

  sounds->preview(AppSound::NewMessage);
  EXPECT_EQ(rig->played(), (std::vector<std::pair<std::string, float>>{{"app/new-message.wav", 0.5f}}));
  EXPECT_EQ(effectsPlayed(), 0u);

  rig->loseEngine();  // the stage's engine refuses the bytes
  sounds->preview(AppSound::NewNotification);
  EXPECT_EQ(effectsPlayed(), 1u);

  peer.setState(HangoutSession::State::Idle);  // left: the stage is not asked
  sounds->preview(AppSound::NewMessage);
  EXPECT_TRUE(rig->played().empty());
  EXPECT_EQ(effectsPlayed(), 2u);
}

TEST_F(AppSoundsTest, AMissingPackWarnsOnceAndEverySoundIsSilent) {
  testing::CapturedLog log;
  audio::SoundPack missing(dir.path() / "none.pak", [] { return testKey(); });
  AppSounds silent(*services.hangout, missing, [this] { return services.now; }, services.hub);
  // Each sound is tried by both paths, yet one warning is expected in all; counting "[warning]" as
  // well catches a second one in other words.
  for (auto const& info : kAppSounds) {
    silent.play(info.sound);
    silent.preview(info.sound);
  }
  EXPECT_EQ(AppSoundsTestPeer::effectsHeld(silent), 0u);
  EXPECT_EQ(log.count("sounds: no sound pack at"), 1);
  EXPECT_EQ(log.count("[warning]"), 1);
}

TEST_F(AppSoundsTest, EverySoundOfTheBuiltPackIsHeard) {
  auto const built = std::filesystem::path(std::getenv("TALVORO_BINARY_DIR")) / "Resources" / "sounds.pak";
  ASSERT_TRUE(std::filesystem::exists(built)) << built;
  audio::SoundPack shipped(built, [] { return audio::appSoundPackKey(); });
  for (auto const& info : kAppSounds) {
    SCOPED_TRACE(info.key);
    AppSounds player(*services.hangout, shipped, [this] { return services.now; }, services.hub);
    player.preview(info.sound);
    float peak = 0;
    // A sound may begin quietly, so blocks are pulled until something is heard, at most 40 of
    // them.
    for (int i = 0; i < 40 && peak < 0.01f; ++i) {
      for (float const sample : services.backend->pull("", 480)) peak = std::max(peak, std::abs(sample));
    }
    EXPECT_GT(peak, 0.01f);
  }
}

// The sounds of the built pack at the settings' own volume, alone and as they
// come together (a message and a notification at start-up): together they
// never reach full scale.
TEST_F(AppSoundsTest, TheBuiltPacksSoundsTogetherNeverReachFullScale) {
  auto const built = std::filesystem::path(std::getenv("TALVORO_BINARY_DIR")) / "Resources" / "sounds.pak";
  audio::SoundPack shipped(built, [] { return audio::appSoundPackKey(); });
  struct Case {
    char const* name;
    std::vector<AppSound> sounds;
    // A level of -3 dBFS is about 0.708, so two such peaks falling together could add up to 1.42,
    // past full scale at 1.0.
    float low, high;  // the peak heard
  };
  // Alone at their own -3 dBFS; together turned down to just under full scale.
  Case const cases[] = {
      {"a message alone", {AppSound::NewMessage}, 0.70f, 0.71f},
      {"a notification alone", {AppSound::NewNotification}, 0.70f, 0.71f},
      {"a message and a notification", {AppSound::NewMessage, AppSound::NewNotification}, 0.94f, 0.96f},
      {"all three", {AppSound::NewMessage, AppSound::NewNotification, AppSound::NewPondle}, 0.94f, 0.96f},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // A new player for each case starts with open gates; the clock does not move, so the message
    // of the first case would otherwise block the one in the third.
    AppSounds player(*services.hangout, shipped, [this] { return services.now; }, services.hub);
    for (auto const sound : c.sounds) player.play(sound);
    auto const out = services.backend->pull("", 48000);
    float peak = 0;
    for (float const v : out) peak = std::max(peak, std::abs(v));
    EXPECT_EQ(testing::fullScaleSamples(out), 0u);
    EXPECT_GE(peak, c.low);
    EXPECT_LE(peak, c.high);
  }
}

}  // namespace
}  // namespace talvoro::app
