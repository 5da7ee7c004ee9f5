// The session's audio controls without a room: the microphone gain and the
// mixer edits with their signals, the echo rule, the mute sentences and the
// audio and voice facts of a problem report.
#include <gtest/gtest.h>

#include "hangout/hangout_session.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/captured_log.h"

namespace talvoro::hangout {
namespace {

using State = HangoutSession::State;
using a11y::Priority;

// Echo cancelling runs only with a live microphone: when asked for, or on
// automatically while listening on speakers.
TEST(HangoutAudioRules, EchoCancellingAndTrackMute) {
  // One row gives the inputs of echoWanted and the answer expected for them.
  struct Case {
    std::uint32_t echo;  // 0 automatic, 1 on, 2 off
    bool speakers;
    bool micLive;
    bool wanted;
  };
  // Mode 0 follows the speakers: {0, true, true} wants cancelling and {0, false, true} does not.
  // Mode 1 ignores the speakers, but {1, true, false} is still off because no microphone is live.
  Case const cases[] = {
      {0, true, true, true},  {0, false, true, false}, {1, false, true, true}, {2, true, true, false},
      {7, true, true, false},  // an unknown stored mode is off
      {1, true, false, false}, {0, true, false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.echo << c.speakers << c.micLive);
    AudioSettings settings;
    settings.echo = c.echo;
    settings.speakers = c.speakers;
    EXPECT_EQ(echoWanted(settings, c.micLive), c.wanted);
  }
  // A muted microphone keeps the track open while an extra source is live.
  EXPECT_TRUE(trackMuteWanted(true, false));
  EXPECT_FALSE(trackMuteWanted(true, true));
  // With the microphone unmuted, a live extra source makes no difference to the track.
  EXPECT_FALSE(trackMuteWanted(false, false));
  EXPECT_FALSE(trackMuteWanted(false, true));
}

// Each test gets a signed-in session with no room. The peer puts the session into states that a
// real join would otherwise bring about, and what the session emits, plays and says is collected
// for the checks.
class HangoutAudioControlsTest : public ::testing::Test {
 protected:
  HangoutAudioControlsTest() {
    services.signIn("me");
    played = peer.recordEarcons();
    // Both slots append to the same list, so a test can check the order of the two signals as well
    // as their number: the mixer first, then the session.
    mixerSignal = session().audio().mixerChanged.connect([this] { signals.push_back("mixer"); });
    changedSignal = session().changed.connect([this] { signals.push_back("changed"); });
  }
  HangoutSession& session() { return *services.hangout; }

  // Members are built in this order and destroyed in reverse. The peer refers to the session
  // inside services, so services must come first; the connections come last and go before the list
  // their slots write to.
  testing::AppServices services;
  HangoutSessionTestPeer peer{*services.hangout};
  std::shared_ptr<std::vector<std::string>> played;
  std::vector<std::string> signals;
  Signal<>::Connection mixerSignal;
  Signal<>::Connection changedSignal;
};

TEST_F(HangoutAudioControlsTest, MicrophoneGainIsClampedAndAlwaysSignalled) {
  // The range kept is 0 to 2, so 3.0 becomes 2.0 and -1.0 becomes 0.0. The repeated 0.5 changes
  // nothing and must still emit both signals.
  std::pair<float, float> const cases[] = {{3.0f, 2.0f}, {-1.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  for (auto [given, kept] : cases) {
    SCOPED_TRACE(given);
    signals.clear();
    session().audio().setMicGain(given);
    EXPECT_EQ(session().audio().microphoneGain(), kept);
    EXPECT_EQ(signals, (std::vector<std::string>{"mixer", "changed"}));
  }
}

TEST_F(HangoutAudioControlsTest, SourceEditsSignalExceptARefusedAdd) {
  testing::CapturedLog log;
  EXPECT_TRUE(session().audio().addSource({ExtraInput::Device, "Deck", 1.0f, true}));
  EXPECT_EQ(signals, (std::vector<std::string>{"mixer", "changed"}));
  signals.clear();
  // The name is already in the list, so the add is refused even though the gain and the enabled
  // flag differ. The log count below covers both calls and stays at one.
  EXPECT_FALSE(session().audio().addSource({ExtraInput::Device, "Deck", 0.5f, false}));
  EXPECT_TRUE(signals.empty());
  EXPECT_EQ(log.count("hangout: added source Deck"), 1);

  // A source's gain has the same upper limit as the microphone's: 3.0 is kept as 2.0.
  session().audio().setSourceGain("Deck", 3.0f);
  session().audio().setSourceEnabled("Deck", false);
  ASSERT_EQ(session().audio().extraInputs().size(), 1u);
  EXPECT_EQ(session().audio().extraInputs()[0].gain, 2.0f);
  EXPECT_FALSE(session().audio().extraInputs()[0].enabled);

  signals.clear();
  // Unlike a refused add, removing a name that is not in the list still logs and signals.
  session().audio().removeSource("Nobody");
  EXPECT_TRUE(log.contains("hangout: removed source Nobody"));
  EXPECT_EQ(signals, (std::vector<std::string>{"mixer", "changed"}));
  session().audio().removeSource("Deck");
  EXPECT_TRUE(session().audio().extraInputs().empty());
}

TEST_F(HangoutAudioControlsTest, EchoCancellationFollowsTheModeTheListeningAndTheMicrophone) {
  struct Case {
    std::uint32_t echo;
    bool speakers;
    bool micLive;
    bool on;
  };
  Case const cases[] = {
      {0, true, true, true},   {0, false, true, false}, {1, false, true, true},  {2, true, true, false},
      {7, true, true, false},  {1, true, false, false}, {0, true, false, false},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.echo << " " << c.speakers << " " << c.micLive);
    // The microphone is muted in every row, so the rows that expect cancelling also show that a
    // muted microphone counts as live. It is set before the settings, which are applied against
    // it.
    peer.setMicrophone(c.micLive, true);
    AudioSettings s = session().audio().audioSettings();
    s.echo = c.echo;
    s.speakers = c.speakers;
    session().audio().setAudioSettings(s);
    EXPECT_EQ(peer.echoEnabled(), c.on);
  }
}

TEST_F(HangoutAudioControlsTest, AChangeOfListeningIsLoggedOnceAndTheSameSettingsNotAgain) {
  testing::CapturedLog log;
  peer.setMicrophone(true, true);
  AudioSettings s;
  s.speakers = true;
  // Only the speakers change in this test, so the default mode has to act as the automatic one.
  // Four calls hold two real changes, hence one line for each direction.
  session().audio().setAudioSettings(s);
  session().audio().setAudioSettings(s);
  s.speakers = false;
  session().audio().setAudioSettings(s);
  session().audio().setAudioSettings(s);
  EXPECT_EQ(log.count("hangout: echo cancellation on"), 1);
  EXPECT_EQ(log.count("hangout: echo cancellation off"), 1);
}

TEST_F(HangoutAudioControlsTest, MutingSaysWhyItCannotOrWhatItDid) {
  struct Case {
    State state;
    bool live;
    bool muted;  // asked for
    std::string text;
    std::vector<std::string> earcons;
  };
  // The first two rows both lack a live microphone and differ only in state, which picks the
  // sentence. Neither plays an earcon, since nothing was switched.
  Case const cases[] = {
      {State::Idle, false, false, "You're not in a hangout", {}},
      {State::Connected, false, false, "You're in the audience. Raise your hand to ask to speak.", {}},
      {State::Connected, true, false, "Microphone on", {"unmute"}},
      {State::Connected, true, true, "Microphone muted", {"mute"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.text);
    peer.setState(c.state);
    // The microphone starts in the opposite mute state to the one asked for; otherwise the request
    // would change nothing and stay silent.
    peer.setMicrophone(c.live, !c.muted);
    played->clear();
    services.announcer.spoken.clear();
    session().audio().setMicMuted(c.muted);
    ASSERT_EQ(services.announcer.spoken.size(), 1u);
    EXPECT_EQ(services.announcer.spoken[0], (std::pair{c.text, Priority::interrupt}));
    EXPECT_EQ(*played, c.earcons);
  }
  // Asking for what is already so says nothing.
  services.announcer.spoken.clear();
  // This relies on the last row of the table, which left the microphone live and muted.
  session().audio().setMicMuted(true);
  EXPECT_TRUE(services.announcer.spoken.empty());
}

TEST_F(HangoutAudioControlsTest, TheAudioFactTellsWhetherEchoCancellationRuns) {
  peer.setMicrophone(true, true);
  AudioSettings s;
  s.echo = 1;
  session().audio().setAudioSettings(s);
  auto const facts = session().reportFacts();
  ASSERT_EQ(facts.size(), 1u);
  EXPECT_EQ(facts[0].first, "audio");
  // Enabled before the module was made: it can't run.
  EXPECT_NE(facts[0].second.find("echo cancellation on (unavailable), spatial off"), std::string::npos)
      << facts[0].second;
  ASSERT_TRUE(peer.prepareEcho());
  EXPECT_NE(session().reportFacts()[0].second.find("echo cancellation on (running), spatial off"), std::string::npos);
  // Without a live microphone the mode still asks for cancelling, so the fact keeps "on" but drops
  // the bracketed status.
  peer.setMicrophone(false, true);
  session().audio().setAudioSettings(s);
  EXPECT_NE(session().reportFacts()[0].second.find("echo cancellation on, spatial off"), std::string::npos);
}

TEST_F(HangoutAudioControlsTest, EachVoiceHasALineInTheFacts) {
  auto const rig = HangoutStageTestPeer::start(peer.stage());
  peer.setState(State::Connected);
  peer.setHangout("h1", "Talk");
  // The facts show at most the first twelve characters of an identity: this one is cut to
  // 0123456789ab, while "bo" stays whole.
  HangoutStageTestPeer::addVoice(peer.stage(), "0123456789abcdef");
  HangoutStageTestPeer::addVoice(peer.stage(), "bo");
  auto const facts = session().reportFacts();
  ASSERT_FALSE(facts.empty());
  EXPECT_EQ(facts.back().first, "voices");
  EXPECT_EQ(facts.back().second,
            "0123456789ab underrun 0 in 0, flushes 0, lead 0 ms, rate +0 ppm\n"
            "bo underrun 0 in 0, flushes 0, lead 0 ms, rate +0 ppm\n");
  peer.stage().stop();
}

TEST_F(HangoutAudioControlsTest, TheTickTellsSourcesThatStopAndComeBackInOrder) {
  using audio::DeviceKind;
  services.backend->setDevices({{DeviceKind::capture, "Manual input", true, {48000, 2}, 480},
                                {DeviceKind::capture, "Deck", false, {48000, 2}, 480},
                                {DeviceKind::capture, "Synth", false, {48000, 2}, 480},
                                {DeviceKind::capture, "Pad", false, {48000, 2}, 480}});
  MovedClock now{services.time};
  peer.setState(State::Connected);
  peer.setMicrophone(true, false);
  // The order of this list is the order in which sources are named, both in the sentence for
  // switching on and in what the tick tells.
  session().audio().setMixer({{ExtraInput::Device, "Deck", 1.0f, true},
                      {ExtraInput::Device, "Synth", 1.0f, true},
                      {ExtraInput::Device, "Pad", 1.0f, true}},
                     1.0f);
  session().audio().setExtrasOn(true);
  EXPECT_EQ(services.announcer.lastAnnouncement(), "Extra sources on: Deck, Synth and Pad.");
  ASSERT_TRUE(peer.sendMix().isSending());
  services.backend->lose(DeviceKind::capture, "Pad");
  services.announcer.spoken.clear();
  session().tick();
  // The stop, then the retry that reopens it at once (the first retry is due).
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"Pad stopped sending", Priority::normal},
                                                            {"Pad is sending", Priority::normal}}));

  services.announcer.spoken.clear();
  session().tick();  // Pad is seen running: opened sources are not told
  // Synth is lost before Deck, yet Deck is told first: the tick goes by the mixer's order, not by
  // the order of the losses.
  services.backend->lose(DeviceKind::capture, "Synth");
  services.backend->lose(DeviceKind::capture, "Deck");
  // Counted from the tick that retried Pad at 0 s, this tick is at 1 s and the next at 4 s, both
  // too early for another retry. The one at 6 s is past the five seconds and reopens both sources.
  now += std::chrono::seconds(1);
  session().tick();
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"Deck stopped sending", Priority::normal},
                                                            {"Synth stopped sending", Priority::normal}}));
  // Retries wait five seconds from the last.
  services.announcer.spoken.clear();
  now += std::chrono::seconds(3);
  session().tick();
  EXPECT_TRUE(services.announcer.spoken.empty());
  now += std::chrono::seconds(2);
  session().tick();
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"Deck is sending", Priority::normal},
                                                            {"Synth is sending", Priority::normal}}));
  session().audio().setExtrasOn(false);
  EXPECT_FALSE(peer.sendMix().isSending());
}

}  // namespace
}  // namespace talvoro::hangout
