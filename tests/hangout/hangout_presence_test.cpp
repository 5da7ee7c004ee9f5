// A running hangout's people: arrivals and departures with their earcons and
// sentences, the realtime events of the joined hangout (also malformed ones),
// the tick that settles departures, and the facts of a problem report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hangout/hangout_session.h"
#include "realtime/realtime_service.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/captured_log.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using State = HangoutSession::State;
using a11y::Priority;
using nlohmann::json;
using Spoken = std::vector<std::pair<std::string, Priority>>;

// Uses the session that AppServices owns, with a clock moved by hand. Nothing settles by itself: a
// test advances `now` and calls tick(), so windows of seconds are checked exactly and without
// waiting.
class HangoutPresenceTest : public ::testing::Test {
 protected:
  // The connection time is set to the clock's present value because the quiet period for arrivals
  // counts from it. Most tests therefore move on ten seconds first.
  HangoutPresenceTest() {
    services.signIn("me");
    peer.setState(State::Connected);
    peer.setHangout("h1", "Talk");
    peer.setConnectedAt(now);
    played = peer.recordEarcons();
  }

  HangoutSession& session() { return *services.hangout; }
  std::vector<std::string> earcons() const { return *played; }
  Spoken& spoken() { return services.announcer.spoken; }
  // The handlers run inside emit(), so a test can check the outcome on the next line.
  void event(std::string type, json data) { services.realtime->events.emit(realtime::Event{std::move(type), data}); }
  // An arrival known only by the room's name is told once the memberships
  // have answered (here they fail: no service).
  void toldAfterTheMemberships(std::size_t count) {
    ASSERT_TRUE(services.queue.drainUntil([&] { return spoken().size() >= count; }));
  }
  // Builds a person as the room reports them; the metadata is raw text and may be anything,
  // including empty.
  static RtcPerson someone(std::string identity, std::string name, std::string metadata = {}) {
    return RtcPerson{std::move(identity), std::move(name), std::move(metadata), false, true};
  }

  testing::AppServices services;
  HangoutSessionTestPeer peer{*services.hangout};
  MovedClock now{services.time};
  // Shared with the recorder in the peer, so earcons() sees sounds added after the constructor has
  // run.
  std::shared_ptr<std::vector<std::string>> played;
};

// Ann arrives 3 s after connecting and is listed but not told. Bea at 6 s gets a sentence and an
// earcon. The third person, half a second later, gets a sentence but no earcon, and having no name
// is called by the identity "c".
TEST_F(HangoutPresenceTest, ArrivalsAreSpokenOnlyAfterTheQuietPeriod) {
  now += 3s;
  peer.joined(someone("a", "Ann"), false);
  EXPECT_TRUE(spoken().empty());
  EXPECT_TRUE(earcons().empty());
  EXPECT_EQ(session().people().size(), 1u);

  now += 3s;  // 6 s after connecting
  peer.joined(someone("b", "Bea"), false);
  now += 500ms;  // within the earcon spacing: a sentence, no second earcon
  peer.joined(someone("c", ""), false);
  EXPECT_EQ(earcons(), std::vector<std::string>{"join-audience"});
  toldAfterTheMemberships(2);
  EXPECT_EQ(spoken(), (Spoken{{"Bea joined the audience.", Priority::normal}, {"c joined the audience.", Priority::normal}}));
}

// A room name of blanks (all that is left of invisible characters once the
// room's text is read) is no name: the person is named by identity.
TEST_F(HangoutPresenceTest, ABlankRoomNameIsSpokenAsTheIdentity) {
  now += 10s;
  peer.joined(someone("u-dee", " \t "), false);
  toldAfterTheMemberships(1);
  EXPECT_EQ(spoken(), (Spoken{{"u-dee joined the audience.", Priority::normal}}));
}

// The second argument of joined() marks people found in the room on connecting, who are listed
// without a word.
TEST_F(HangoutPresenceTest, PeopleAlreadyThereAndStageArrivalsAreTold) {
  now += 10s;
  peer.joined(someone("a", "Ann"), true);  // in the room at connect: never spoken
  EXPECT_TRUE(spoken().empty());
  // The stage flag is set before the arrival, as when the memberships are known first. It selects
  // both the earcon and the sentence.
  peer.person("s").onStage = true;
  peer.joined(someone("s", "Sam"), false);
  EXPECT_EQ(earcons(), std::vector<std::string>{"join-stage"});
  toldAfterTheMemberships(1);
  EXPECT_EQ(spoken(), (Spoken{{"Sam joined the stage.", Priority::normal}}));
}

// A departure is held for two seconds so that a short drop of the connection isn't told as leaving
// and joining. The return at 1.9 s cancels it.
TEST_F(HangoutPresenceTest, LeavingAndReturningWithinTwoSecondsSaysNothing) {
  now += 10s;
  peer.joined(someone("a", "Ann"), true);
  peer.left("a");
  EXPECT_TRUE(peer.departing("a"));
  EXPECT_EQ(session().people().size(), 1u);  // listed until settled
  now += 1900ms;
  session().tick();
  peer.joined(someone("a", "Ann"), false);
  EXPECT_FALSE(peer.departing("a"));
  // Well past the two seconds: a departure still pending would settle in this tick and be spoken.
  now += 5s;
  session().tick();
  EXPECT_TRUE(spoken().empty());
  EXPECT_TRUE(earcons().empty());
  EXPECT_EQ(session().people().size(), 1u);
}

// Bea leaves first but Ann is told first, because departures due in the same tick go by identity.
// The one earcon belongs to Ann, the first settled; Bea's falls within the earcon spacing.
TEST_F(HangoutPresenceTest, SameTickDeparturesSettleInIdentityOrderWithOneEarcon) {
  now += 10s;
  peer.joined(someone("b", "Bea"), true);
  peer.joined(someone("a", "Ann"), true);
  peer.person("a").onStage = true;
  peer.left("b");
  peer.left("a");
  // A second departure of the same person must not give a second sentence, and an identity the
  // roster doesn't know is ignored.
  peer.left("a");  // already departing
  peer.left("nobody");
  // Exactly two seconds is enough to settle; the limit is inclusive.
  now += 2s;
  session().tick();
  EXPECT_EQ(earcons(), std::vector<std::string>{"leave-stage"});
  EXPECT_EQ(spoken(), (Spoken{{"Ann left the stage.", Priority::normal}, {"Bea left the audience.", Priority::normal}}));
  EXPECT_TRUE(session().people().empty());
}

// During a reconnect people may vanish because of the user's own connection, so the list is
// brought up to date without telling anyone left.
TEST_F(HangoutPresenceTest, ADepartureWhileReconnectingSettlesSilently) {
  now += 10s;
  peer.joined(someone("a", "Ann"), true);
  peer.left("a");
  peer.setState(State::Reconnecting);
  now += 3s;
  session().tick();
  EXPECT_TRUE(session().people().empty());
  EXPECT_TRUE(spoken().empty());
  EXPECT_TRUE(earcons().empty());
}

// The first connected tick reports at once, the one 10 s later is too early, and the one at 30 s
// gives the second report. The tick while reconnecting logs nothing.
TEST_F(HangoutPresenceTest, StatisticsAreLoggedEveryThirtySecondsOnlyWhileConnected) {
  testing::CapturedLog log;
  HangoutStageTestPeer::addVoice(peer.stage(), "v1");
  peer.setState(State::Reconnecting);
  session().tick();
  EXPECT_EQ(log.count("hangout: voice v1 pushed"), 0);
  peer.setState(State::Connected);
  session().tick();
  now += 10s;
  session().tick();
  EXPECT_EQ(log.count("hangout: voice v1 pushed 0 frames"), 1);
  EXPECT_EQ(log.count("clipped"), 0);  // nothing clipped since the last report
  now += 20s;
  session().tick();
  EXPECT_EQ(log.count("hangout: voice v1 pushed"), 2);
}

// The voice is dropped on departure, while the list entry waits for the two seconds to pass.
TEST_F(HangoutPresenceTest, ALeavingPersonsVoiceGoesAtOnce) {
  peer.joined(someone("a", "Ann"), true);
  HangoutStageTestPeer::addVoice(peer.stage(), "a");
  peer.left("a");
  EXPECT_EQ(peer.stage().voice("a"), nullptr);
  EXPECT_EQ(session().people().size(), 1u);
}

// Metadata is text from the room, so the parser must take anything. Broken JSON, values that
// aren't objects, and 1, "true" or null in place of a boolean all read as a lowered hand.
TEST(HandFromMetadata, OnlyATrueBooleanRaisesTheHand) {
  struct Case {
    char const* metadata;
    bool raised;
  };
  for (Case const c : {Case{R"({"handRaised":true})", true}, Case{R"({"handRaised":false})", false},
                       Case{R"({"other":1})", false}, Case{"[true]", false}, Case{"true", false},
                       Case{"not json", false}, Case{"", false}, Case{R"({"handRaised":1})", false},
                       Case{R"({"handRaised":"true"})", false}, Case{R"({"handRaised":null})", false}}) {
    SCOPED_TRACE(c.metadata);
    EXPECT_EQ(handFromMetadata(c.metadata), c.raised);
  }
}

// An unusable hand value costs the hand alone; the person must still be listed as present.
TEST_F(HangoutPresenceTest, MetadataOfAnyKindStillAppliesTheArrival) {
  peer.joined(someone("a", "Ann", R"({"handRaised":"yes"})"), true);
  peer.joined(someone("b", "Bea", R"({"handRaised":true})"), true);
  EXPECT_FALSE(session().roster().find("a")->handRaised);
  EXPECT_TRUE(session().roster().find("a")->present);
  EXPECT_TRUE(session().roster().find("b")->handRaised);
}

// A participant row as the service sends it, with the same name as username and full name so that
// the sentence doesn't depend on which is read.
json row(std::string const& id, std::string const& name, bool speaker, std::string const& hand = "none") {
  return {{"profile", {{"id", id}, {"username", name}, {"full_name", name}, {"created_at", "2026-01-01T00:00:00Z"}}},
          {"is_speaker", speaker},
          {"hand_state", hand},
          {"server_muted", false}};
}

// Three of the four events count: Ann's move is spoken, Neo is not in the room and so gets an
// entry but no sentence, and the user's own move has its own wording with the microphone hint. The
// fourth names another hangout and changes nothing.
TEST_F(HangoutPresenceTest, StateEventsMovePeopleAndSpeakTheUsersOwnMove) {
  now += 10s;
  peer.joined(someone("a", "Ann"), true);
  int changes = 0;
  auto c = session().changed.connect([&] { ++changes; });
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", row("a", "Ann", true)}});
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", row("n", "Neo", false, "raised")}});
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", row("me", "Me", true)}});
  event("hangout.state", {{"hangout_id", "other"}, {"participant", row("a", "Ann", false)}});
  EXPECT_EQ(spoken(), (Spoken{{"Ann moved to the stage.", Priority::normal},
                              {"You moved to the stage. Your microphone is muted: Control Shift M to talk.",
                               Priority::normal}}));
  EXPECT_EQ(changes, 3);
  EXPECT_TRUE(session().roster().find("a")->onStage);
  ASSERT_NE(session().roster().find("n"), nullptr);  // known now, not present
  EXPECT_FALSE(session().roster().find("n")->present);
  EXPECT_TRUE(session().roster().find("n")->handRaised);

  // A row that can't be read leaves everyone as they were.
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", {{"profile", "a"}, {"is_speaker", false}}}});
  EXPECT_TRUE(session().roster().find("a")->onStage);
  EXPECT_EQ(changes, 3);
}

// The service's event and the room's metadata both bring a raised hand, in
// either order: the first is told, the second finds the hand raised.
TEST_F(HangoutPresenceTest, AHandIsToldOnceWhicheverWayItComesFirst) {
  now += 10s;
  peer.joined(someone("b", "Bo"), true);
  peer.joined(someone("c", "Cy"), true);
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", row("b", "Bo", false, "raised")}});
  peer.metadata("b", R"({"handRaised":true})");
  peer.metadata("c", R"({"handRaised":true})");
  event("hangout.state", {{"hangout_id", "h1"}, {"participant", row("c", "Cy", false, "raised")}});
  // Hand lines can be held for merging; this lets a held one out, and would also let out a
  // duplicate.
  now += 5s;
  session().tick();
  EXPECT_EQ(spoken(), (Spoken{{"Bo raised their hand.", Priority::normal}, {"Cy raised their hand.", Priority::normal}}));
}

// The person wasn't known before: the role event itself creates the roster entry.
TEST_F(HangoutPresenceTest, RoleEventsSetTheRoleSilently) {
  event("hangout.role", {{"hangout_id", "h1"}, {"membership", {{"profile_id", "a"}, {"role", "mod"}}}});
  ASSERT_NE(session().roster().find("a"), nullptr);
  EXPECT_EQ(session().roster().find("a")->role, "mod");
  EXPECT_TRUE(spoken().empty());
}

// The sender's name falls back from full name to username to "Someone". Names and text lose stray
// characters and outer blanks, so " hi" with its tail is listed as "hi".
TEST_F(HangoutPresenceTest, ChatIsListedOncePerIdAndOthersAreSpoken) {
  std::vector<std::string> added;
  auto c = session().chat().added.connect([&](ChatLine const& line) { added.push_back(line.senderName + "|" + line.text); });
  auto const message = [](json id, json sender, std::string content) {
    json m = {{"content", content}, {"sender", sender}};
    // A null id leaves the key out, to stand for a message that has none.
    if (!id.is_null()) m["id"] = id;
    return json{{"hangout_id", "h1"}, {"message", m}};
  };
  // Lines apart in time, so each is told on its own.
  auto const chat = [&](json id, json sender, std::string content) {
    event("hangout.chat", message(std::move(id), std::move(sender), std::move(content)));
    // Three seconds is longer than the two-second chat window, so no line is merged with the one
    // before.
    now += 3s;
    session().tick();
  };
  chat("m1", {{"id", "a"}, {"full_name", "Ann \xEF\xBF\xBD"}}, " hi\xEF\xBF\xBC ");
  chat("m1", {{"id", "a"}, {"full_name", "Ann"}}, "hi");
  chat("m2", {{"id", "b"}, {"full_name", ""}, {"username", "bea"}}, "yo");
  chat("m3", {{"id", "c"}}, "hey");
  chat("m4", {{"id", "me"}, {"full_name", "Me"}}, "mine");
  chat(nullptr, {{"id", "d"}}, "first");
  // Messages without an id share the empty id, so after the first one the check for duplicates
  // drops the rest.
  chat(nullptr, {{"id", "d"}}, "second");  // same empty id: dropped
  EXPECT_EQ(added, (std::vector<std::string>{"Ann|hi", "bea|yo", "Someone|hey", "Me|mine", "Someone|first"}));
  // The user's own line is listed but makes no sound and isn't spoken: five lines added, four
  // earcons.
  EXPECT_TRUE(session().chat().lines()[3].mine);
  EXPECT_EQ(earcons(), (std::vector<std::string>{"chat", "chat", "chat", "chat"}));
  EXPECT_EQ(spoken(), (Spoken{{"Ann: hi", Priority::normal},
                              {"bea: yo", Priority::normal},
                              {"Someone: hey", Priority::normal},
                              {"Someone: first", Priority::normal}}));
}

// A flood of chat lines is one spoken line and one sound a burst: the first
// at once, the rest merged when the window closes.
TEST_F(HangoutPresenceTest, AChatFloodIsSpokenOnceABurstWithOneSound) {
  auto const line = [&](int n, std::string const& sender, std::string const& name) {
    event("hangout.chat", {{"hangout_id", "h1"},
                           {"message", {{"id", "m" + std::to_string(n)},
                                        {"content", "line " + std::to_string(n)},
                                        {"sender", {{"id", sender}, {"full_name", name}}}}}});
  };
  for (int n = 0; n < 2000; ++n) line(n, "a", "Ann");
  EXPECT_EQ(spoken(), (Spoken{{"Ann: line 0", Priority::normal}}));
  EXPECT_EQ(earcons(), std::vector<std::string>{"chat"});
  now += 1999ms;
  session().tick();
  EXPECT_EQ(spoken().size(), 1u);
  now += 1ms;
  session().tick();
  EXPECT_EQ(spoken().back().first, "1999 new chat messages from Ann");
  EXPECT_EQ(earcons(), (std::vector<std::string>{"chat", "chat"}));

  // A steady stream from several people for ten seconds: a line a window.
  spoken().clear();
  played->clear();
  for (int n = 2000; n < 3000; ++n) {
    line(n, n % 2 == 0 ? "a" : "b", n % 2 == 0 ? "Ann" : "Bea");
    now += 10ms;
    session().tick();
  }
  now += 10s;
  session().tick();
  EXPECT_LE(spoken().size(), 6u);
  EXPECT_EQ(spoken().size(), earcons().size());
  // With two senders the merged sentence has no name. No single line is told at once either,
  // because the sentence above has just opened a new window.
  for (auto const& [text, priority] : spoken()) EXPECT_TRUE(text.ends_with(" new chat messages")) << text;
  // Every line was listed as it came; the newest are still listed, within
  // the chat's bound.
  auto const& listed = session().chat().lines();
  // The log may grow to kMostLines and is cut back to kKeptLines at the least, so the size is
  // checked as a range. It is asserted because front() and back() need a line.
  ASSERT_GE(listed.size(), ChatLog::kKeptLines);
  EXPECT_LE(listed.size(), ChatLog::kMostLines);
  EXPECT_EQ(listed.back().text, "line 2999");
  EXPECT_EQ(listed.front().text, "line " + std::to_string(3000 - listed.size()));
}

// A participant raising and lowering their hand thousands of times is told
// once; hands of several people that come together are told as one line.
TEST_F(HangoutPresenceTest, AHandFloodIsSpokenOnce) {
  now += 10s;  // past the quiet period after connecting
  peer.arrive("b", "Bo");
  // 20000 changes 1 ms apart take 20 s, with a tick every 100 ms. The last index, 19999, is odd,
  // so the hand ends lowered.
  for (int i = 0; i < 20000; ++i) {
    peer.metadata("b", i % 2 == 0 ? R"({"handRaised":true})" : R"({"handRaised":false})");
    now += 1ms;
    if (i % 100 == 0) session().tick();
  }
  now += 5s;
  session().tick();
  EXPECT_EQ(spoken(), (Spoken{{"Bo raised their hand.", Priority::normal}}));
  EXPECT_TRUE(session().roster().find("b")->handRaised == false);

  spoken().clear();
  // Moves well clear of Bo's flood, so that the next hand is told as a fresh one.
  now += 60s;
  // Fifty hands at one moment become two sentences: P0 by name and the other 49 as a number once
  // the two seconds have passed.
  for (int i = 0; i < 50; ++i) {
    std::string const id = "p" + std::to_string(i);
    peer.arrive(id, "P" + std::to_string(i));
    peer.metadata(id, R"({"handRaised":true})");
  }
  now += 2s;
  session().tick();
  EXPECT_EQ(spoken(), (Spoken{{"P0 raised their hand.", Priority::normal},
                              {"49 people raised their hands.", Priority::normal}}));
}

// What is held when the hangout is left is not told afterwards.
TEST_F(HangoutPresenceTest, HeldLinesAreDroppedWhenTheHangoutIsLeft) {
  // The first line is spoken at once and the other two are held. leave() must discard them.
  for (int n = 0; n < 3; ++n)
    event("hangout.chat", {{"hangout_id", "h1"},
                           {"message", {{"id", "m" + std::to_string(n)}, {"content", "hi"}, {"sender", {{"id", "a"}}}}}});
  session().leave();
  // Connected again and past the window: lines still held would be spoken by this tick, after "You
  // left the hangout."
  peer.setState(State::Connected);
  now += 5s;
  session().tick();
  EXPECT_EQ(spoken(), (Spoken{{"Someone: hi", Priority::normal}, {"You left the hangout.", Priority::normal}}));
}

TEST_F(HangoutPresenceTest, EventsOfAnotherShapeAreDroppedWithoutHarm) {
  peer.arrive("a", "Ann");
  // Each payload breaks the shape at another place: the message, its id, the sender, the content,
  // the hangout id, or the payload itself, which is an array.
  std::vector<json> const payloads = {
      json{{"hangout_id", "h1"}, {"message", "text"}},
      json{{"hangout_id", "h1"}, {"message", {{"id", 5}, {"content", "x"}}}},
      json{{"hangout_id", "h1"}, {"message", {{"id", "m"}, {"content", "x"}, {"sender", "someone"}}}},
      json{{"hangout_id", "h1"}, {"message", {{"id", "m"}, {"content", 3}}}},
      json{{"hangout_id", 7}},
      json::array({1, 2}),
  };
  for (auto const& payload : payloads) {
    SCOPED_TRACE(payload.dump());
    // An exception from a handler would come out of emit() and reach whoever delivers realtime
    // events, so bad data has to be dropped inside the handler.
    EXPECT_NO_THROW(event("hangout.chat", payload));
  }
  EXPECT_NO_THROW(event("hangout.role", {{"hangout_id", "h1"}, {"membership", {{"profile_id", 12}, {"role", "mod"}}}}));
  EXPECT_NO_THROW(event("hangout.role", {{"hangout_id", "h1"}, {"membership", {{"profile_id", "a"}, {"role", 1}}}}));
  EXPECT_TRUE(session().chat().lines().empty());
  // A role that isn't a string leaves the known person's role empty, and the numeric id 12 is not
  // turned into a person called "12".
  EXPECT_EQ(session().roster().find("a")->role, "");
  EXPECT_EQ(session().roster().find("12"), nullptr);
  EXPECT_TRUE(spoken().empty());
}

// The events still name h1, the hangout set in the fixture, so it is the idle state that keeps
// them out.
TEST_F(HangoutPresenceTest, NothingIsAppliedWhileIdle) {
  peer.setState(State::Idle);
  event("hangout.role", {{"hangout_id", "h1"}, {"membership", {{"profile_id", "a"}, {"role", "mod"}}}});
  event("hangout.chat", {{"hangout_id", "h1"}, {"message", {{"id", "m"}, {"content", "x"}}}});
  EXPECT_EQ(session().roster().find("a"), nullptr);
  EXPECT_TRUE(session().chat().lines().empty());
}

// The identity is cut to twelve characters, "owner-identi". Olga counts as on stage through being
// the owner; nothing else puts her there. Quinn arrived last but is listed ahead of the user, and
// the raised hand stands where "audience" would.
TEST_F(HangoutPresenceTest, ReportFactsListTheHangoutPeopleAndAudio) {
  peer.setOwner("owner-identity-long");
  peer.arrive("owner-identity-long", "Olga");
  peer.arrive("me", "Me");
  auto& quiet = peer.arrive("q", "Quinn");
  quiet.handRaised = true;
  session().setPersonVolume("q", 0.5f);
  session().setCentred("q", true);
  // Fields left at their defaults show up in the audio line as well: system default output,
  // headphones and spatial off. Volumes are fractions printed as percentages, 0.8 as 80%.
  AudioSettings s;
  s.micDevice = "USB Mic";
  s.echo = 2;
  s.volume = 0.8f;
  session().audio().setAudioSettings(s);
  auto const facts = session().reportFacts();
  ASSERT_EQ(facts.size(), 3u);
  EXPECT_EQ(facts[0], (std::pair<std::string, std::string>{"hangout", "Talk (h1), connected"}));
  EXPECT_EQ(facts[1].first, "people");
  EXPECT_EQ(facts[1].second,
            "owner-identi Olga: stage, muted\n"
            "q Quinn: hand raised, muted, volume 50%, centred\n"
            "me Me (you): audience, muted\n");
  EXPECT_EQ(facts[2], (std::pair<std::string, std::string>{
                          "audio", "input USB Mic, output system default, headphones, echo cancellation off, "
                                   "spatial off, hangout volume 80%"}));

  // Outside a hangout there are no title and people to report, so the audio line is the one fact
  // left.
  peer.setState(State::Idle);
  auto const idle = session().reportFacts();
  ASSERT_EQ(idle.size(), 1u);
  EXPECT_EQ(idle[0].first, "audio");
}

}  // namespace
}  // namespace talvoro::hangout
