// The hangout session outside and at the edge of a hangout: a new session's
// values, the roster order, who counts as on the stage and as speaking, the
// ranks, and what each operation says or changes while not in a hangout.
#include "hangout/hangout_session.h"

#include <gtest/gtest.h>

#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using State = HangoutSession::State;
using a11y::Priority;

// Runs the session with default app services and a signed-in user whose identity is "me", so an
// entry under that identity is the user's own. The peer places people and states directly, and the
// tests read back what the session's public side makes of them. The peer and the clock both refer
// into the app services, which must stay declared before them.
class HangoutSessionTest : public ::testing::Test {
 protected:
  HangoutSessionTest() {
    services.signIn("me");
  }

  // Names in the order people() gives them, so that a whole roster can be compared in one check.
  std::vector<std::string> roster() {
    std::vector<std::string> names;
    for (auto const& p : session().people()) names.push_back(p.name);
    return names;
  }
  HangoutSession& session() { return *services.hangout; }

  testing::AppServices services;
  HangoutSessionTestPeer peer{*services.hangout};
  MovedClock now{services.time};
};

TEST_F(HangoutSessionTest, ANewSessionIsIdleAndEmpty) {
  EXPECT_EQ(session().state(), State::Idle);
  EXPECT_TRUE(session().people().empty());
  EXPECT_FALSE(session().roster().onStage());
  EXPECT_FALSE(session().roster().handRaised());
  // Somebody the roster has never heard of plays at full volume: a missing entry reads as 1, not
  // 0.
  EXPECT_EQ(session().roster().volume("anyone"), 1.0f);
  EXPECT_EQ(session().whoIsSpeaking(), "Nobody is speaking");
  EXPECT_TRUE(session().audio().microphoneMuted());
  EXPECT_FALSE(session().audio().microphoneLive());
  EXPECT_FALSE(session().audio().extrasSending());
  EXPECT_EQ(session().audio().audioSettings(), AudioSettings{});
  EXPECT_FALSE(peer.stage().running());
}

TEST_F(HangoutSessionTest, RosterPutsOwnerStageHandsThenAudienceEachByByteOrder) {
  peer.setOwner("o");
  peer.arrive("a", "anna");
  peer.arrive("b", "Bob");
  peer.arrive("o", "Zed");  // the owner, not on the stage
  peer.arrive("s", "Sam").onStage = true;
  auto& both = peer.arrive("h1", "Abe");  // a raised hand on the stage sorts with the stage
  both.onStage = true;
  both.handRaised = true;
  peer.arrive("h2", "Hal").handRaised = true;
  peer.person("gone").name = "Gone";  // heard of, not present
  // Zed leads as owner though off the stage, then Abe and Sam from the stage, then Hal with a
  // raised hand. Bob comes before anna because a capital B has a lower byte value than a small a;
  // ignoring case would swap them.
  EXPECT_EQ(roster(), (std::vector<std::string>{"Zed", "Abe", "Sam", "Hal", "Bob", "anna"}));
}

TEST_F(HangoutSessionTest, OnStageCountsOwnerAndAdminRolesButNotMod) {
  struct Case {
    char const* role;
    bool owner;
    bool expected;
  };
  // The last three cases separate the two ways to own: an empty role counts only with the owner
  // flag, and "Admin" doesn't count because roles are compared with their case.
  for (Case const c : {Case{"admin", false, true}, Case{"owner", false, true}, Case{"mod", false, false},
                       Case{"", false, false}, Case{"", true, true}, Case{"Admin", false, false}}) {
    SCOPED_TRACE(c.role);
    // The same identity arrives in each round and keeps a single entry, as the size check below
    // shows. Both the role and the flag are set each time so that nothing carries over from the
    // case before.
    auto& me = peer.arrive("me", "Me");
    me.role = c.role;
    me.owner = c.owner;
    EXPECT_EQ(session().roster().onStage(), c.expected);
    auto const list = session().people();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].onStage, c.expected);
    EXPECT_TRUE(list[0].you);
    // The stage right that comes from a role is worked out when asked for and put on the copies
    // from people(). The stored entry keeps only what it was told, so code that reads find()
    // directly must not take its onStage as the full answer.
    EXPECT_FALSE(session().roster().find("me")->onStage);  // only the copy says so
  }
}

TEST_F(HangoutSessionTest, OwnCopyShowsTheMicrophoneOnlyWhileLive) {
  // The stored entry says unmuted throughout. The copy still shows muted until the first
  // microphone value turns true, so the live microphone decides for the user and not the stored
  // flag.
  peer.arrive("me", "Me").muted = false;
  peer.setMicrophone(false, false);
  EXPECT_TRUE(session().people()[0].muted);
  peer.setMicrophone(true, false);
  EXPECT_FALSE(session().people()[0].muted);
}

TEST_F(HangoutSessionTest, WhoIsSpeakingNamesThemInRosterOrder) {
  struct Case {
    char const* name;
    std::vector<std::pair<std::string, std::chrono::nanoseconds>> audibleAgo;  // identity, how long ago
    std::vector<std::string> speakingFlag;
    std::string expected;
  };
  // A person counts by a recent stamp or by the speaking flag, and the last case mixes both: Bea
  // by flag, Cleo and Dan by stamp. The window is open at its far end, so 2 s is out and one
  // nanosecond less is in. The user is called "You" whatever the entry's name, and alone takes
  // "are".
  std::vector<Case> const cases = {
      {"nobody", {}, {}, "Nobody is speaking"},
      {"one other 1.5 s ago", {{"c", 1500ms}}, {}, "Cleo is speaking"},
      {"exactly 2 s ago does not count", {{"c", 2s}}, {}, "Nobody is speaking"},
      {"just under 2 s counts", {{"c", 1'999'999'999ns}}, {}, "Cleo is speaking"},
      {"only the user", {}, {"me"}, "You are speaking"},
      {"the user and one other", {{"c", 1s}}, {"me"}, "Cleo and You are speaking"},
      {"three", {{"c", 1s}, {"d", 1s}}, {"b"}, "Bea, Cleo and Dan are speaking"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    HangoutSession& s = session();
    auto& stage = peer.stage();
    // Voices outlive a case, and a stamp left from the one before could still be inside the
    // window, since the clock doesn't move here. The speaking flags need no such reset because
    // each is written again below.
    for (char const* id : {"b", "c", "d", "me"}) stage.removeVoice(id);
    for (auto const& [id, name] : std::vector<std::pair<std::string, std::string>>{
             {"b", "Bea"}, {"c", "Cleo"}, {"d", "Dan"}, {"me", "You there"}}) {
      auto& p = peer.arrive(id, name);
      p.speaking = std::find(c.speakingFlag.begin(), c.speakingFlag.end(), id) != c.speakingFlag.end();
    }
    for (auto const& [id, ago] : c.audibleAgo) {
      // The stamp is set back from the manual clock, so the ages are exact and the case one
      // nanosecond inside the window can't be upset by how long the test takes.
      HangoutStageTestPeer::addVoice(stage, id)->lastAudible.store(now.point() - ago);
    }
    EXPECT_EQ(s.whoIsSpeaking(), c.expected);
  }
}

// A voice stamps what it hears with the session's clock, so under the manual
// clock a voice is speaking right after it is heard and not once the window
// has passed, however far the manual clock is from the machine's (stamps
// from the machine's clock count as speaking, or not, by how long the test
// has run).
TEST_F(HangoutSessionTest, AVoiceHeardCountsAsSpeakingByTheSessionsClock) {
  peer.arrive("c", "Cleo");
  auto const voice = HangoutStageTestPeer::addVoice(peer.stage(), "c");
  auto const input = std::make_shared<BlockInput>();
  voice->listen(input);
  // Room for 480 frames of two channels, the same size as the block given and pulled below.
  std::vector<float> pulled(2 * 480);
  struct Step {
    char const* name;
    std::chrono::milliseconds advance;  // before the step
    bool heard;                         // a loud block arrives
    std::string expected;
  };
  // The first block is stamped at 10 s. At 11.5 s its age is 1.5 s and it counts; at 12.5 s its
  // age is 2.5 s and it doesn't. The last step doesn't move the clock, so only the new block can
  // bring Cleo back.
  std::vector<Step> const steps = {
      {"heard after the clock moved far ahead of the machine's", 10s, true, "Cleo is speaking"},
      {"still within the window", 1500ms, false, "Cleo is speaking"},
      {"past the window", 1000ms, false, "Nobody is speaking"},
      {"heard again", 0ms, true, "Cleo is speaking"},
  };
  for (auto const& step : steps) {
    SCOPED_TRACE(step.name);
    // The clock moves before the block is heard, so a new stamp carries the time of this step. On
    // steps without a block nothing is pulled, and the old stamp just ages.
    services.time.advance(step.advance);
    if (step.heard) {
      input->give(std::vector<float>(2 * 480, 0.5f));
      voice->pull(pulled.data(), 480, 2);
    }
    EXPECT_EQ(session().whoIsSpeaking(), step.expected);
  }
}

TEST_F(HangoutSessionTest, RanksAndPermissions) {
  auto& me = peer.arrive("me", "Me");
  auto const other = [](std::string role, bool owner = false) {
    Person p;
    p.identity = "x";
    p.role = std::move(role);
    p.owner = owner;
    return p;
  };
  // The owner's rank comes from the role or from the flag, and a role that isn't recognised, here
  // by its capital letter, ranks 0 instead of failing.
  EXPECT_EQ(rankOf(other("owner")), 3);
  EXPECT_EQ(rankOf(other("", true)), 3);
  EXPECT_EQ(rankOf(other("Admin")), 0);

  me.role = "mod";
  EXPECT_TRUE(session().roster().isModerator());
  EXPECT_FALSE(session().roster().canEnd());
  // Moderating takes a higher rank than the target's, so equals can't act on each other: mod
  // against mod is refused, mod against member is allowed.
  EXPECT_FALSE(session().roster().canModerate(other("mod")));
  EXPECT_TRUE(session().roster().canModerate(other("member")));
  me.role = "admin";
  EXPECT_TRUE(session().roster().canEnd());
  EXPECT_TRUE(session().roster().canChangeRoles(other("mod")));
  EXPECT_FALSE(session().roster().canChangeRoles(other("admin")));
  // The target's role is empty, yet the owner flag still puts it above an admin. A check by role
  // text alone would let this through.
  EXPECT_FALSE(session().roster().canChangeRoles(other("", true)));
  Person self = *session().roster().find("me");
  EXPECT_FALSE(session().roster().canModerate(self));
}

TEST_F(HangoutSessionTest, WithoutTheUsersEntryNothingIsPermitted) {
  // Somebody else being the owner gives the user nothing. Each right is worked out from the user's
  // own entry, and with no such entry the answer is no, even for a target with no role.
  peer.arrive("other", "Other").role = "owner";
  Person target;
  target.identity = "t";
  EXPECT_FALSE(session().roster().isModerator());
  EXPECT_FALSE(session().roster().isOwner());
  EXPECT_FALSE(session().roster().canEnd());
  EXPECT_FALSE(session().roster().canModerate(target));
  EXPECT_FALSE(session().roster().canChangeRoles(target));
}

TEST_F(HangoutSessionTest, PersonForLeavesAnExistingEntryAlone) {
  peer.setOwner("o");
  // person() makes an entry when there is none and sets its owner and you marks at that moment. A
  // later change of owner doesn't go back over existing entries, so after it both "o" and "p"
  // carry the mark.
  EXPECT_TRUE(peer.person("o").owner);
  EXPECT_TRUE(peer.person("me").you);
  peer.setOwner("p");
  EXPECT_TRUE(peer.person("o").owner);  // made before: unchanged
  EXPECT_TRUE(peer.person("p").owner);  // made now: the new owner
}

TEST_F(HangoutSessionTest, OutsideAHangoutTheControlsSayWhyAndChangeNothing) {
  int changes = 0;
  auto c = session().changed.connect([&] { ++changes; });
  session().audio().setMicMuted(false);
  session().leave();
  session().end();
  session().tick();
  session().setHandRaised(true);
  // Of the five calls only the microphone speaks. Leaving, ending, the tick and the hand pass
  // silently, and the comparison of the whole list would show any extra announcement.
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"You're not in a hangout", Priority::interrupt}}));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(session().state(), State::Idle);

  services.announcer.spoken.clear();
  peer.setState(State::Connected);
  session().audio().setMicMuted(false);
  // Connected but without an entry of their own, the user is treated as audience, not as being
  // outside.
  EXPECT_EQ(services.announcer.lastAnnouncement(), "You're in the audience. Raise your hand to ask to speak.");
}

// Before the microphone is live the key is refused by where the user is:
// outside a hangout, or in the audience (a user on the stage has it as soon
// as the room is connected).
TEST_F(HangoutSessionTest, TheMicrophoneKeyBeforeTheMicrophoneIsLiveSaysWhy) {
  struct Case {
    State state;
    std::string role;  // of the user; empty: no entry
    bool speaker;
    std::string said;
  };
  std::string const audience = "You're in the audience. Raise your hand to ask to speak.";
  // Being an admin or a speaker isn't enough while still joining: the answer is the audience one
  // until the room is connected. Only the idle state gives the other message.
  Case const cases[] = {
      {State::Idle, "", false, "You're not in a hangout"},
      {State::Connected, "", false, audience},
      {State::Connected, "member", false, audience},
      {State::Connected, "mod", false, audience},
      {State::Joining, "admin", false, audience},
      {State::Joining, "member", true, audience},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.role + (c.speaker ? " speaker" : ""));
    // New services for each case, because the whole list of announcements is compared and must
    // hold just this one.
    testing::AppServices fresh;
    fresh.signIn("me");
    HangoutSessionTestPeer own(*fresh.hangout);
    own.setState(c.state);
    // person() would create the entry, so it must not be called for the cases that stand for a
    // user without one.
    if (!c.role.empty()) {
      own.person("me").role = c.role;
      own.person("me").onStage = c.speaker;
    }
    fresh.hangout->audio().setMicMuted(false);
    EXPECT_EQ(fresh.announcer.spoken, (std::vector<std::pair<std::string, Priority>>{{c.said, Priority::interrupt}}));
    EXPECT_TRUE(fresh.hangout->audio().microphoneMuted());
  }
}

TEST_F(HangoutSessionTest, JoiningWhileSignedOutIsRefused) {
  services.signOut();
  session().join("h1", "Talk");
  // Checked straight after the call with no queue run in between: the refusal is immediate.
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"Sign in to join a hangout", Priority::interrupt}}));
  EXPECT_EQ(session().state(), State::Idle);
}

TEST_F(HangoutSessionTest, LeavingEndsTheHangoutOnceWithItsReason) {
  // Both signals write to one list, which makes their order part of the check: listeners hear of
  // the change before the end and its reason.
  std::vector<std::string> seen;
  auto c1 = session().changed.connect([&] { seen.push_back("changed"); });
  auto c2 = session().ended.connect([&](std::string const& why) { seen.push_back("ended " + why); });
  peer.setState(State::Connected);
  peer.setHangout("h1", "Talk");
  peer.arrive("x", "Xena");
  // The stage is started by hand so that finding it stopped afterwards proves that leaving stopped
  // it.
  HangoutStageTestPeer::start(peer.stage());

  session().leave();
  session().leave();  // idle now: nothing more
  EXPECT_EQ(seen, (std::vector<std::string>{"changed", "ended You left the hangout."}));
  EXPECT_EQ(services.announcer.spoken,
            (std::vector<std::pair<std::string, Priority>>{{"You left the hangout.", Priority::normal}}));
  EXPECT_EQ(session().state(), State::Idle);
  EXPECT_TRUE(session().people().empty());
  EXPECT_FALSE(peer.stage().running());
  EXPECT_EQ(session().hangoutTitle(), "Talk");  // kept until the next join
}

TEST_F(HangoutSessionTest, PersonVolumeIsClampedAndOneIsNotStored) {
  auto voice = HangoutStageTestPeer::addVoice(peer.stage(), "p");
  struct Case {
    float given;
    float emitted;
    bool stored;
  };
  // Volumes are held to 0 to 2, and one close enough to 1 isn't stored. 1.0005 is within that
  // margin and 0.998 is outside it. For 1.0005 the signal and the voice still get the given value,
  // while a later look-up finds no entry and answers 1.
  for (Case const c : {Case{1.0005f, 1.0005f, false}, Case{2.5f, 2.0f, true}, Case{-1.0f, 0.0f, true},
                       Case{0.998f, 0.998f, true}}) {
    SCOPED_TRACE(c.given);
    std::vector<float> emitted;
    int changes = 0;
    // Connected anew in each round, together with its own list and counter, so each case sees only
    // its own signals.
    auto v = session().volumeChanged.connect([&](std::string const& id, float value) {
      EXPECT_EQ(id, "p");
      emitted.push_back(value);
    });
    auto ch = session().changed.connect([&] { ++changes; });
    session().setPersonVolume("p", c.given);
    EXPECT_EQ(emitted, std::vector<float>{c.emitted});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(session().roster().volumes().count("p"), c.stored ? 1u : 0u);
    EXPECT_EQ(session().roster().volume("p"), c.stored ? c.emitted : 1.0f);
    EXPECT_EQ(voice->volume.load(), c.emitted);
  }
}

TEST_F(HangoutSessionTest, SavedVolumesAreClampedAndOnesDropped) {
  session().roster().replaceVolumes({{"a", 1.0005f}, {"b", 2.5f}, {"c", -1.0f}, {"d", 0.5f}});
  // A whole set follows the same rules as a single change: "a" is near enough to 1 to be dropped,
  // "b" comes down to 2, "c" goes up to 0 and "d" stays as it is.
  EXPECT_EQ(session().roster().volumes(), (std::map<std::string, float>{{"b", 2.0f}, {"c", 0.0f}, {"d", 0.5f}}));
}

TEST_F(HangoutSessionTest, CentringIsKeptAndSignalled) {
  std::vector<std::string> seen;
  auto c = session().centredChanged.connect(
      [&](std::string const& id, bool on) { seen.push_back(id + (on ? " on" : " off")); });
  // Set before the person arrives: the choice is kept by identity, so it is already there when the
  // entry appears.
  session().setCentred("p", true);
  peer.arrive("p", "Pia");
  EXPECT_TRUE(session().people()[0].centred);
  session().setCentred("p", false);
  EXPECT_FALSE(session().people()[0].centred);
  EXPECT_EQ(seen, (std::vector<std::string>{"p on", "p off"}));
}

TEST_F(HangoutSessionTest, ExtraSourcesAnnounceWhatSends) {
  auto const said = [&] { return services.announcer.lastAnnouncement(); };
  session().audio().setExtrasOn(true);
  EXPECT_EQ(said(), "No extra sources yet. Add one in the mixer, Control Shift X.");
  // The only source is present but off, which gets a different message from an empty mixer, and
  // switching on sends nothing in either case.
  session().audio().setMixer({{0, "Deck", 1.0f, false}}, 1.0f);
  session().audio().setExtrasOn(true);
  EXPECT_EQ(said(), "Every extra source is off. Turn one on in the mixer, Control Shift X.");
  EXPECT_FALSE(session().audio().extrasSending());

  // The microphone gain of 5 is limited to 2. The source that is off is left out of the
  // announcement.
  session().audio().setMixer({{0, "Deck", 1.0f, true}, {1, "Synth", 3.0f, true}, {0, "Off", 1.0f, false}}, 5.0f);
  EXPECT_EQ(session().audio().microphoneGain(), 2.0f);
  int changes = 0;
  auto c = session().changed.connect([&] { ++changes; });
  session().audio().setExtrasOn(true);
  EXPECT_EQ(said(), "Extra sources on: Deck and Synth. They send while you're on the stage.");
  // True although the user isn't on the stage: it tells that the switch and a source are on, not
  // that anything is going out at this moment.
  EXPECT_TRUE(session().audio().extrasSending());
  // Saying the same sentence twice would leave the last announcement unchanged, so the number of
  // announcements is compared instead.
  auto const count = services.announcer.spoken.size();
  session().audio().setExtrasOn(true);  // already on: nothing said
  EXPECT_EQ(services.announcer.spoken.size(), count);
  session().audio().setExtrasOn(false);
  EXPECT_EQ(said(), "Extra sources off");
  EXPECT_EQ(changes, 2);
}

TEST_F(HangoutSessionTest, AudioSettingsReachTheStageAndSignalOnlyASpatialChange) {
  int changes = 0;
  auto c = session().changed.connect([&] { ++changes; });
  AudioSettings s;
  s.volume = 1.5f;
  s.speakers = true;
  session().audio().setAudioSettings(s);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(peer.stage().hangoutVolume(), 1.0f);
  s.spatial = true;
  session().audio().setAudioSettings(s);
  // The same settings again: the count of 1 below covers both calls, so only the one that turned
  // spatial on signalled.
  session().audio().setAudioSettings(s);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(peer.stage().isSpatial());
  EXPECT_EQ(session().audio().audioSettings(), s);
}

}  // namespace
}  // namespace talvoro::hangout
