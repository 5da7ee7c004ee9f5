// Two remote voices through the program's own audio path: the session's room
// (the loopback room) and its streams, the stage on the spatial engine, and
// the engine's output on the device hub, read back from the hub's
// manual-pull device. Each voice is heard from its place: louder in the ear
// on its side with spatial audio on, the same in both ears with it off or
// when the voice is centred.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

#include "audio/spatial/hub_output.h"
#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "tests/audio/spatial/manual_output.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/loopback_settle.h"
#include "tests/support/tone.h"
#include "tools/localservice/local_service.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using liveroom::Loopback;
using State = HangoutSession::State;

std::string const kRoom = "loopback://h1";
// Voices stand left to right in identity order: Ann first, Cy second.
std::string const kLeft = "u-ann";
std::string const kRight = "u-cy";

class StageVoicesHeardTest : public ::testing::Test {
 protected:
  StageVoicesHeardTest() {
    Loopback::reset();
    service.world().identify([](std::string const&) { return localservice::Identity{"u-me", "me@example.com"}; });
    service.hangouts->add("h1", "u-owner");
    service.hangouts->useLoopbackRooms(true);
    services.signIn("u-me");
    // The stage's engine plays on the services' own hub, as the program's does.
    spatial::sa_set_output_provider(
        spatial::makeHubOutput(std::shared_ptr<audio::Hub>(&services.hub, [](audio::Hub*) {}), "manual"));
  }
  ~StageVoicesHeardTest() override {
    services.hangout.reset();
    spatial::sa_set_output_provider(nullptr);
    Loopback::reset();
  }

  HangoutSession& session() { return *services.hangout; }
  bool settle(std::function<bool()> const& done) { return testing::settleLoopbackUntil(services.queue, done); }
  std::uint64_t pushed(std::string const& identity) {
    auto const voice = HangoutSessionTestPeer(session()).stage().voice(identity);
    return voice ? voice->stats(false).pushed : 0;
  }

  bool listening(std::string const& identity) {
    auto const voice = HangoutSessionTestPeer(session()).stage().voice(identity);
    return voice && voice->listening();
  }

  // `talker` says speech-like noise while the other voice is silent, 10 ms
  // at a time: each block reaches both voices' streams through the room,
  // and the hub's device pulls it into the voices' feeds as it plays. The
  // level of each ear (RMS) once the feeds have settled.
  std::pair<double, double> heardWhileTalking(std::string const& talker) {
    EXPECT_TRUE(settle([&] { return listening(kLeft) && listening(kRight); }));
    std::vector<float> heard;
    for (int block = 0; block < 60; ++block) {
      std::vector<std::int16_t> talk(960), quiet(960, 0);
      for (std::size_t i = 0; i < 480; ++i)
        talk[2 * i] = talk[2 * i + 1] = static_cast<std::int16_t>(std::lround(noise.next() * 16000));
      std::uint64_t const wanted[] = {pushed(kLeft) + 480, pushed(kRight) + 480};
      for (auto const& who : {kLeft, kRight})
        Loopback::pushAudio(kRoom, who, liveroom::AudioFrame(who == talker ? talk : quiet, 48000, 2, 480));
      auto const played = services.backend->pull("", 480);
      EXPECT_TRUE(pushed(kLeft) >= wanted[0] && pushed(kRight) >= wanted[1]) << "a block did not reach the stage";
      if (block >= 20) heard.insert(heard.end(), played.begin(), played.end());
    }
    return {spatial::testing::rms(heard, 0), spatial::testing::rms(heard, 1)};
  }

  localservice::LocalService service;
  testing::AppServices services{service.api.url()};
  testing::SpeechNoise noise;
};

TEST_F(StageVoicesHeardTest, EachVoiceIsHeardFromItsPlace) {
  for (auto const& who : {kLeft, kRight}) {
    Loopback::addParticipant(kRoom, who, who);
    Loopback::publishMic(kRoom, who);
  }
  session().join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return session().state() == State::Connected; }));
  ASSERT_TRUE(settle([&] {
    auto& stage = HangoutSessionTestPeer(session()).stage();
    return stage.voice(kLeft) && stage.voice(kRight);
  }));

  enum class Side { left, both, right };
  struct Case {
    char const* name;
    bool spatial;
    std::set<std::string> centred;
    Side left, right;  // where the left and the right voice are heard
  };
  Case const cases[] = {
      {"spatial: two voices at -25 and +25 degrees", true, {}, Side::left, Side::right},
      {"plain stereo", false, {}, Side::both, Side::both},
      {"spatial, the left voice centred", true, {kLeft}, Side::both, Side::both},
      // the other voice, alone on the arc, stands straight ahead
      {"spatial, the right voice centred", true, {kRight}, Side::both, Side::both},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    AudioSettings settings = session().audio().audioSettings();
    settings.spatial = c.spatial;
    session().audio().setAudioSettings(settings);
    for (auto const& who : {kLeft, kRight}) session().setCentred(who, c.centred.count(who) != 0);
    for (auto const& [who, side] : {std::pair{kLeft, c.left}, std::pair{kRight, c.right}}) {
      SCOPED_TRACE(who);
      auto const [left, right] = heardWhileTalking(who);
      ASSERT_GT(std::min(left, right), 0.01) << "the voice is not heard";
      double const louderLeft = 20 * std::log10(left / right);  // dB
      switch (side) {
        case Side::left:
          EXPECT_GE(louderLeft, 5.0);
          break;
        case Side::right:
          EXPECT_LE(louderLeft, -5.0);
          break;
        case Side::both:
          EXPECT_NEAR(louderLeft, 0.0, 0.5);
          break;
      }
    }
  }
}

// The room reports a person gone while their track is still there: their
// voice stops pulling with the voice gone, so nothing more of theirs is read.
TEST_F(StageVoicesHeardTest, APersonWhoLeavesIsNoLongerRead) {
  Loopback::addParticipant(kRoom, kLeft, kLeft);
  Loopback::publishMic(kRoom, kLeft);
  session().join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return session().state() == State::Connected; }));
  ASSERT_TRUE(settle([&] { return HangoutSessionTestPeer(session()).stage().voice(kLeft) != nullptr; }));
  auto const gone = HangoutSessionTestPeer(session()).stage().voice(kLeft);
  std::vector<std::int16_t> const block(960, 8000);
  auto const push = [&](std::string const& who) {
    Loopback::pushAudio(kRoom, who, liveroom::AudioFrame(block, 48000, 2, 480));
  };
  // Pushed until pulled: a frame the room takes before the voice listens
  // to the track is not the voice's.
  ASSERT_TRUE(settle([&] {
    push(kLeft);
    services.backend->pull("", 480);
    return gone->stats(false).pushed >= 480;
  }));

  HangoutSessionTestPeer(session()).left(kLeft);
  EXPECT_EQ(HangoutSessionTestPeer(session()).stage().voice(kLeft), nullptr);
  // The room's jobs run in order: once a voice attached after the leaving is
  // heard, the leaver's voice has let its stream go.
  Loopback::addParticipant(kRoom, kRight, kRight);
  Loopback::publishMic(kRoom, kRight);
  ASSERT_TRUE(settle([&] { return HangoutSessionTestPeer(session()).stage().voice(kRight) != nullptr; }));
  auto const stays = HangoutSessionTestPeer(session()).stage().voice(kRight);
  ASSERT_TRUE(settle([&] {
    push(kRight);
    services.backend->pull("", 480);
    return stays->stats(false).pushed >= 480;
  }));
  // The voice is off the stage and counts nothing; a voice still pulled
  // would still raise its peak.
  EXPECT_FALSE(gone->listening());
  gone->peak.store(0.0f);
  for (int i = 0; i < 10; ++i) {
    std::uint64_t const wanted = stays->stats(false).pushed + 480;
    push(kLeft);
    push(kRight);
    services.backend->pull("", 480);
    ASSERT_GE(stays->stats(false).pushed, wanted);
  }
  EXPECT_EQ(gone->peak.load(), 0.0f);
}

}  // namespace
}  // namespace talvoro::hangout
