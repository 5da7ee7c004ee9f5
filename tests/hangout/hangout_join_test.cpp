// Joining a hangout against the local service with an in-process room:
// connecting, the people the room reports, the microphone by role, every
// way a hangout ends, and rejoining a lost connection on the fake clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "hangout/hangout_session.h"
#include "platform/liveroom/loopback.h"
#include "realtime/realtime_service.h"
#include "sdk/models/TokenResponseIceServersItem.h"
#include "tests/hangout/test_peer.h"
#include "tests/support/app_services.h"
#include "tests/support/loopback_settle.h"
#include "tests/support/captured_log.h"
#include "tests/support/worker_flush.h"
#include "tools/localservice/local_service.h"

namespace talvoro::hangout {
namespace {

using namespace std::chrono_literals;
using State = HangoutSession::State;
using liveroom::Loopback;
using nlohmann::json;

std::string const kRoom = "loopback://h1";

TEST(IceServersFrom, EveryStringUrlBecomesOneServer) {
  auto item = [](json urls, std::optional<std::string> user, std::optional<std::string> secret) {
    sdk::models::TokenResponseIceServersItem i;
    i.urls = std::move(urls);
    i.username = std::move(user);
    i.credential = std::move(secret);
    return i;
  };
  struct Case {
    std::vector<sdk::models::TokenResponseIceServersItem> items;
    std::vector<std::tuple<std::string, std::string, std::string>> servers;
  };
  Case const cases[] = {
      {{item(json::array({"stun:a", "turn:b"}), "ann", std::nullopt)}, {{"stun:a", "ann", ""}, {"turn:b", "ann", ""}}},
      {{item(7, "ann", "pw")}, {}},
      {{item("stun:c", std::nullopt, "pw")}, {{"stun:c", "", "pw"}}},
      {{item(json::array({1, nullptr, json::array({"stun:x"}), json::object(), "turn:d"}), "u", "p")},
       {{"turn:d", "u", "p"}}},
      {{item(nullptr, "u", "p"), item(json::array({"stun:e"}), "v", "q")}, {{"stun:e", "v", "q"}}},
  };
  for (auto const& c : cases) {
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (auto const& s : iceServersFrom(c.items)) got.emplace_back(s.url, s.username, s.credential);
    EXPECT_EQ(got, c.servers);
  }
}

class HangoutJoinTest : public ::testing::Test {
 protected:
  HangoutJoinTest() {
    Loopback::reset();
    // Every bearer token stands for the user.
    service.world().identify([](std::string const&) { return localservice::Identity{"u-me", "me@example.com"}; });
    service.hangouts->add("h1", "u-owner");
    service.hangouts->describe("h1", "Morning talk", "About mornings");
    service.hangouts->add("h2", "u-owner");
    service.hangouts->useLoopbackRooms(true);
    services.signIn("u-me");
    played = peer.recordEarcons();
  }
  ~HangoutJoinTest() override {
    services.hangout.reset();
    Loopback::reset();
  }

  HangoutSession& session() { return *services.hangout; }
  // Runs what reaches the GUI thread until `done`, which may also wait on
  // the room's own threads.
  bool settle(std::function<bool()> const& done) { return testing::settleLoopbackUntil(services.queue, done); }
  // Lets what the room and the service caused so far arrive: the room's
  // delegate calls, every task handed to the workers (`held`: how many of
  // them wait at a gate of the service) and the answers they posted. The
  // live room's own job thread tells nobody when it is idle: it still gets
  // a few short real pauses.
  void flush(std::size_t held = 0) {
    for (int round = 0; round < 100; ++round) {
      Loopback::drain();
      services.queue.drain();
      ASSERT_TRUE(testing::flushWorkers(services.executor, testing::AppServices::kWorkers - held));
      Loopback::drain();
      if (services.queue.pending() == 0) break;
    }
    for (int i = 0; i < 5; ++i) {
      std::this_thread::sleep_for(5ms);
      Loopback::drain();
      services.queue.drain();
    }
  }
  bool spoke(std::string const& text) const {
    auto const& all = services.announcer.spoken;
    return std::any_of(all.begin(), all.end(), [&](auto const& s) { return s.first == text; });
  }
  int said(std::string const& text) const {
    auto const& all = services.announcer.spoken;
    return static_cast<int>(std::count_if(all.begin(), all.end(), [&](auto const& s) { return s.first == text; }));
  }
  std::vector<std::string> spoken() const {
    std::vector<std::string> out;
    for (auto const& s : services.announcer.spoken) out.push_back(s.first);
    return out;
  }
  int requests(std::string const& method, std::string const& target) {
    int n = 0;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.target == target) ++n;
    return n;
  }
  bool answered(std::string const& method, std::string const& target, int count = 1) {
    int n = 0;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.target == target && r.status != 0) ++n;
    return n >= count;
  }
  void joinConnected(std::string const& id = "h1") {
    session().join(id, "Talk");
    ASSERT_TRUE(settle([&] { return session().state() == State::Connected; })) << ::testing::PrintToString(spoken());
  }
  void moveClock(std::chrono::nanoseconds by) {
    now += by;
    session().tick();
  }

  localservice::LocalService service;
  testing::AppServices services{service.api.url()};
  std::shared_ptr<StageRig> rig = std::make_shared<StageRig>();
  HangoutSessionTestPeer peer{*services.hangout};
  MovedClock now{services.time};
  std::shared_ptr<std::vector<std::string>> played;
};

TEST_F(HangoutJoinTest, JoiningLoadsTheHangoutConnectsAndSaysSo) {
  testing::CapturedLog log;
  joinConnected();
  EXPECT_TRUE(spoke("You are connected to this hangout."));
  EXPECT_TRUE(log.contains("hangout: joining h1"));
  EXPECT_TRUE(log.contains("hangout: token issued, 0 ICE servers, connecting to loopback://h1"));
  ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/h1") && answered("GET", "/hangouts/h1/memberships") &&
                                  answered("GET", "/hangouts/h1/state"); }));
  flush();
  EXPECT_EQ(session().hangoutTitle(), "Morning talk");
  EXPECT_EQ(session().hangoutDescription(), "About mornings");
  EXPECT_EQ(session().roster().owner(), "u-owner");
  EXPECT_TRUE(peer.stage().running());
  // The token was asked for with an empty body.
  for (auto const& r : service.api.requests())
    if (r.target == "/hangouts/h1/token") {
      EXPECT_EQ(json::parse(r.body), json::object());
    }
  // In the audience nothing is published.
  EXPECT_FALSE(session().audio().microphoneLive());
  EXPECT_TRUE(Loopback::published(kRoom, "u-me").empty());
}

TEST_F(HangoutJoinTest, ArrivalsAreToldOnlyAfterTheQuietPeriodWithOneEarconForTwo) {
  Loopback::addParticipant(kRoom, "u-early", "Early");
  joinConnected();
  flush();
  ASSERT_NE(session().roster().find("u-early"), nullptr);
  EXPECT_TRUE(session().roster().find("u-early")->present);

  now += 3s;
  Loopback::addParticipant(kRoom, "u-three", "Three");
  ASSERT_TRUE(settle([&] { return session().roster().find("u-three") && session().roster().find("u-three")->present; }));
  now += 3s;
  Loopback::addParticipant(kRoom, "u-six", "Six");
  ASSERT_TRUE(settle([&] { return spoke("Six joined the audience."); }));
  now += 500ms;
  Loopback::addParticipant(kRoom, "u-half", "Half");
  ASSERT_TRUE(settle([&] { return spoke("Half joined the audience."); }));
  EXPECT_FALSE(spoke("Early joined the audience."));
  EXPECT_FALSE(spoke("Three joined the audience."));
  EXPECT_EQ(*played, std::vector<std::string>{"join-audience"});

  // Leaving and coming back within two seconds says nothing.
  now += 5s;
  auto const before = services.announcer.spoken.size();
  Loopback::remove(kRoom, "u-six");
  ASSERT_TRUE(settle([&] { return peer.departing("u-six"); }));
  moveClock(1s);
  Loopback::addParticipant(kRoom, "u-six", "Six");
  ASSERT_TRUE(settle([&] { return !peer.departing("u-six"); }));
  moveClock(3s);
  flush();
  EXPECT_EQ(services.announcer.spoken.size(), before);
  EXPECT_TRUE(session().roster().find("u-six")->present);
}

TEST_F(HangoutJoinTest, TheOwnerIsPublishedUnmutedAndAdminsMuted) {
  struct Case {
    std::string role;  // of the user; "owner": the user owns the hangout
    bool muted;
  };
  for (auto const& c : {Case{"owner", false}, Case{"admin", true}}) {
    SCOPED_TRACE(c.role);
    std::string const id = "h-" + c.role;
    service.hangouts->add(id, c.role == "owner" ? "u-me" : "u-owner");
    if (c.role != "owner") service.hangouts->setRole(id, "u-me", c.role);
    // The connection waits for the memberships and the hangout, so the
    // user's rank is known when the room connects.
    Loopback::setPolicy("loopback://" + id, Loopback::Policy::hold);
    session().join(id, "Talk");
    ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/" + id + "/memberships") &&
                                    answered("GET", "/hangouts/" + id) && answered("GET", "/hangouts/" + id + "/state"); }));
    flush();
    Loopback::setPolicy("loopback://" + id, Loopback::Policy::accept);
    // The track is published first and its mute state recorded after.
    ASSERT_TRUE(settle([&] {
      auto const tracks = Loopback::published("loopback://" + id, "u-me");
      return session().audio().microphoneLive() && !tracks.empty() && !tracks[0].mutes.empty();
    }));
    auto const published = Loopback::published("loopback://" + id, "u-me");
    ASSERT_EQ(published.size(), 1u);
    ASSERT_FALSE(published[0].mutes.empty());
    EXPECT_EQ(published[0].mutes.back(), c.muted);
    EXPECT_EQ(session().audio().microphoneMuted(), c.muted);
  }
}

// The room may connect before the answers that tell the user's rank; the
// microphone still goes out as that rank wants once they come.
TEST_F(HangoutJoinTest, ARankArrivingAfterTheConnectionStillPublishesTheMicrophoneRight) {
  struct Case {
    std::string name;
    std::string role;                // of the user; "owner": the user owns the hangout
    std::vector<std::string> held;   // the one answer held until the room has connected (two would
                                     // hold both of the client's workers)
    std::vector<std::string> fails;  // answers that fail
    bool muted;
  };
  Case const cases[] = {
      {"owner, record late", "owner", {""}, {}, false},
      {"owner, record late, members failing", "owner", {""}, {"memberships"}, false},
      {"owner, record failing", "owner", {"memberships"}, {""}, false},
      {"admin, record late", "admin", {""}, {}, true},
      {"admin, record failing", "admin", {"memberships"}, {""}, true},
  };
  int n = 0;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const id = "h-late" + std::to_string(++n);
    std::string const room = "loopback://" + id;
    service.hangouts->add(id, c.role == "owner" ? "u-me" : "u-owner");
    if (c.role != "owner") service.hangouts->setRole(id, "u-me", c.role);
    std::vector<std::shared_ptr<localservice::Gate>> gates;
    for (auto const& call : c.held) gates.push_back(service.hangouts->hold(call));
    for (auto const& call : c.fails) service.hangouts->fail(call, 500);
    joinConnected(id);
    // Whatever was not held has arrived before the rest is let go.
    ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/" + id + "/token") &&
                                    answered("GET", "/hangouts/" + id + "/state") &&
                                    (c.held[0] == "memberships" || answered("GET", "/hangouts/" + id + "/memberships")); }));
    flush(gates.size());
    for (auto const& gate : gates) gate->open();
    ASSERT_TRUE(settle([&] {
      auto const tracks = Loopback::published(room, "u-me");
      return session().audio().microphoneLive() && !tracks.empty() && !tracks[0].mutes.empty();
    })) << ::testing::PrintToString(spoken());
    flush();
    auto const published = Loopback::published(room, "u-me");
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].mutes, std::vector<bool>{c.muted});
    EXPECT_EQ(session().audio().microphoneMuted(), c.muted);
    session().leave();
  }
}

TEST_F(HangoutJoinTest, AUserFoundOnTheStageAfterConnectingIsPublishedMuted) {
  service.hangouts->setRole("h1", "u-me", "admin");
  auto const gate = service.hangouts->hold("memberships");
  joinConnected();
  // The first list is held: the role comes with the one the connection asks
  // for, after it, or with the first once it is let go.
  ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/h1/memberships"); }));
  gate->open();
  // The track is listed as soon as it is published; its first mute state
  // arrives just after.
  ASSERT_TRUE(settle([&] {
    auto const tracks = Loopback::published(kRoom, "u-me");
    return session().audio().microphoneLive() && !tracks.empty() && !tracks[0].mutes.empty();
  }));
  auto const published = Loopback::published(kRoom, "u-me");
  ASSERT_EQ(published.size(), 1u);
  ASSERT_FALSE(published[0].mutes.empty());
  EXPECT_TRUE(published[0].mutes.back());
}

// The hangout record only names the owner: an admin on the stage goes out
// muted as soon as the room is connected, however late the record comes.
TEST_F(HangoutJoinTest, AnAdminIsPublishedMutedOnConnectingWithoutWaitingForTheRecord) {
  service.hangouts->setRole("h1", "u-me", "admin");
  auto const gate = service.hangouts->hold("");
  joinConnected();
  ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/h1/memberships") && session().roster().onStage(); }));
  ASSERT_TRUE(settle([&] {
    auto const tracks = Loopback::published(kRoom, "u-me");
    return session().audio().microphoneLive() && !tracks.empty() && !tracks[0].mutes.empty();
  })) << ::testing::PrintToString(spoken());
  EXPECT_FALSE(answered("GET", "/hangouts/h1"));
  EXPECT_TRUE(session().audio().microphoneMuted());
  EXPECT_EQ(Loopback::published(kRoom, "u-me")[0].mutes, std::vector<bool>{true});
  gate->open();
  ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/h1"); }));
  flush();
  EXPECT_EQ(Loopback::published(kRoom, "u-me").size(), 1u);
}

// The user's own row is named by their profile in every hangout, also when
// the first member list was answered before joining made them a member.
TEST_F(HangoutJoinTest, TheUsersOwnRowIsNamedByTheirProfileWhicheverAnswerComesFirst) {
  struct Case {
    char const* name;
    bool membersFirst;  // the member list is answered before the token
  };
  Case const cases[] = {{"members before the token", true}, {"token first", false}};
  std::string expected;
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::string const id = c.membersFirst ? "h1" : "h2";
    std::shared_ptr<localservice::Gate> gate = service.hangouts->hold(c.membersFirst ? "token" : "memberships");
    session().join(id, "Talk");
    if (c.membersFirst) {
      ASSERT_TRUE(settle([&] { return answered("GET", "/hangouts/" + id + "/memberships"); }));
    }
    flush(1);
    gate->open();
    ASSERT_TRUE(settle([&] { return session().state() == State::Connected; }));
    ASSERT_TRUE(settle([&] {
      auto const* me = session().roster().find("u-me");
      return me != nullptr && me->name != "You";
    })) << session().roster().find("u-me")->name;
    if (expected.empty()) expected = session().roster().find("u-me")->name;
    EXPECT_EQ(session().roster().find("u-me")->name, expected);
    session().leave();
    flush();
  }
}

TEST_F(HangoutJoinTest, JoiningWhileJoinedEndsTheFirstSilently) {
  testing::CapturedLog log;
  joinConnected("h1");
  Loopback::addParticipant(kRoom, "u-ann", "Ann");
  ASSERT_TRUE(settle([&] { return session().roster().find("u-ann") != nullptr; }));
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  auto const before = services.announcer.spoken.size();
  session().join("h2", "Second");
  EXPECT_TRUE(log.contains("hangout: left h1\n"));
  EXPECT_EQ(session().roster().find("u-ann"), nullptr);
  EXPECT_TRUE(session().chat().lines().empty());
  EXPECT_EQ(services.announcer.spoken.size(), before);
  ASSERT_TRUE(settle([&] { return session().state() == State::Connected; }));
  EXPECT_EQ(session().id(), "h2");
  EXPECT_TRUE(ends.empty());
  EXPECT_EQ(Loopback::liveRooms(), 1);
}

TEST_F(HangoutJoinTest, AHangoutClosedAfterTheTokenEndsTheJoin) {
  auto const gate = service.hangouts->hold("");
  service.hangouts->closeAfterToken("h1");
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  session().join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return answered("POST", "/hangouts/h1/token"); }));
  gate->open();
  ASSERT_TRUE(settle([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"This hangout has ended for everyone."});
  EXPECT_EQ(session().state(), State::Idle);
  EXPECT_TRUE(spoke("This hangout has ended for everyone."));
  flush();
  EXPECT_EQ(session().state(), State::Idle);
  EXPECT_EQ(Loopback::liveRooms(), 0);
}

TEST_F(HangoutJoinTest, AFailedFirstConnectionIsNotRetried) {
  testing::CapturedLog log;
  Loopback::setPolicy(kRoom, Loopback::Policy::refuse);
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  session().join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"Couldn't connect to the hangout. Try again in a moment."});
  EXPECT_TRUE(log.contains("hangout: live room connect failed"));
  EXPECT_FALSE(log.contains("rejoining"));
  for (int i = 0; i < 4; ++i) moveClock(30s);
  flush();
  EXPECT_EQ(requests("POST", "/hangouts/h1/token"), 1);
  EXPECT_EQ(session().state(), State::Idle);
}

TEST_F(HangoutJoinTest, ATokenRefusedAtJoinEndsIt) {
  service.hangouts->fail("token", 500);
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  session().join("h1", "Talk");
  ASSERT_TRUE(settle([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"Couldn't join: The service failed"});
}

TEST_F(HangoutJoinTest, ALostConnectionRejoinsAfter3_10_30_30SecondsAndSaysReconnected) {
  testing::CapturedLog log;
  joinConnected();
  service.hangouts->drop("", 4);  // the network is down for four attempts
  Loopback::serverDisconnect(kRoom, 0);
  ASSERT_TRUE(settle([&] { return session().state() == State::Reconnecting; }));
  EXPECT_TRUE(spoke("Lost the connection to the hangout. Rejoining\u2026"));
  EXPECT_EQ(Loopback::liveRooms(), 0);

  int asked = 0;
  for (auto [delay, attempt] : {std::pair{3, 1}, {10, 2}, {30, 3}, {30, 4}}) {
    SCOPED_TRACE(attempt);
    EXPECT_TRUE(log.contains(fmt::format("hangout: rejoining in {} s (attempt {})", delay, attempt)));
    moveClock(std::chrono::seconds(delay) - 1ms);
    flush();
    EXPECT_EQ(requests("GET", "/hangouts/h1"), 1 + asked) << "asked too early";
    moveClock(1ms);
    ++asked;
    // The request finds no network: the next attempt is scheduled.
    ASSERT_TRUE(settle([&] { return log.contains(fmt::format("(attempt {})", attempt + 1)); }));
    EXPECT_EQ(session().state(), State::Reconnecting);
  }
  EXPECT_EQ(requests("POST", "/hangouts/h1/token"), 1);
  // The fifth attempt finds the network back.
  moveClock(30s);
  ASSERT_TRUE(settle([&] { return session().state() == State::Connected; }));
  ASSERT_TRUE(settle([&] { return spoke("Reconnected"); }));
  EXPECT_EQ(said("Reconnected"), 1);
  EXPECT_EQ(said("You are connected to this hangout."), 1);

  // The next loss starts again at three seconds.
  Loopback::serverDisconnect(kRoom, 0);
  ASSERT_TRUE(settle([&] { return session().state() == State::Reconnecting; }));
  EXPECT_EQ(log.count("hangout: rejoining in 3 s (attempt 1)"), 2);
}

TEST_F(HangoutJoinTest, ARefusedRejoinEndsTheHangout) {
  joinConnected();
  service.hangouts->fail("", 500);
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  Loopback::serverDisconnect(kRoom, 0);
  ASSERT_TRUE(settle([&] { return session().state() == State::Reconnecting; }));
  moveClock(3s);
  ASSERT_TRUE(settle([&] { return !ends.empty(); }));
  EXPECT_EQ(ends, std::vector<std::string>{"Couldn't rejoin: The service failed"});
  EXPECT_EQ(session().state(), State::Idle);
}

TEST_F(HangoutJoinTest, EachRoomEndIsToldWithItsText) {
  struct Case {
    int reason;
    std::string text;
  };
  for (auto const& c : {Case{4, "Removed from this hangout."}, Case{2, "You joined this hangout on another device."},
                        Case{5, "This hangout has ended for everyone."}}) {
    SCOPED_TRACE(c.text);
    joinConnected();
    std::vector<std::string> ends;
    auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
    Loopback::serverDisconnect(kRoom, c.reason, "u-me");
    ASSERT_TRUE(settle([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, std::vector<std::string>{c.text});
    EXPECT_EQ(services.announcer.lastAnnouncement(), c.text);
    EXPECT_EQ(session().state(), State::Idle);
    connection.disconnect();
  }
}

TEST_F(HangoutJoinTest, LeavingWhileReconnectingCancelsTheRejoin) {
  joinConnected();
  Loopback::serverDisconnect(kRoom, 0);
  ASSERT_TRUE(settle([&] { return session().state() == State::Reconnecting; }));
  std::vector<std::string> ends;
  auto connection = session().ended.connect([&](std::string const& why) { ends.push_back(why); });
  session().leave();
  EXPECT_EQ(ends, std::vector<std::string>{"You left the hangout."});
  moveClock(60s);
  flush();
  EXPECT_EQ(requests("GET", "/hangouts/h1"), 1);
}

TEST_F(HangoutJoinTest, AHandIsSpokenOnlyAfterTheQuietPeriodAndOnlyFromTheAudience) {
  Loopback::addParticipant(kRoom, "u-ann", "Ann");
  Loopback::addParticipant(kRoom, "u-bo", "Bo");
  joinConnected();
  flush();
  now += 4s;
  Loopback::setMetadata(kRoom, "u-ann", R"({"handRaised":true})");
  ASSERT_TRUE(settle([&] { return session().roster().find("u-ann")->handRaised; }));
  now += 2s;
  Loopback::setMetadata(kRoom, "u-bo", R"({"handRaised":true})");
  ASSERT_TRUE(settle([&] { return spoke("Bo raised their hand."); }));
  EXPECT_FALSE(spoke("Ann raised their hand."));
  Loopback::setMetadata(kRoom, "u-bo", R"({"handRaised":false})");
  ASSERT_TRUE(settle([&] { return !session().roster().find("u-bo")->handRaised; }));
  EXPECT_EQ(said("Bo raised their hand."), 1);
}

TEST_F(HangoutJoinTest, AStoredVolumeAndCentringReachANewVoice) {
  session().roster().replaceVolumes({{"u-ann", 0.5f}});
  session().roster().replaceCentred({"u-ann"});
  Loopback::addParticipant(kRoom, "u-ann", "Ann");
  Loopback::publishMic(kRoom, "u-ann");
  joinConnected();
  ASSERT_TRUE(settle([&] { return peer.stage().voice("u-ann") != nullptr; }));
  auto const voice = peer.stage().voice("u-ann");
  EXPECT_EQ(voice->volume.load(), 0.5f);
  EXPECT_TRUE(voice->centred);
}

// The capture callback must never send into a room the session let go: a
// lost connection and a device change while the microphone is live.
TEST_F(HangoutJoinTest, TheMicrophoneNeverOutlivesItsRoom) {
  service.hangouts->add("h-mine", "u-me");
  session().join("h-mine", "Mine");
  ASSERT_TRUE(settle([&] { return session().audio().microphoneLive(); }));
  std::vector<float> block(2 * 480, 0.25f);
  std::atomic<bool> feeding{true};
  std::thread feeder([&] {
    while (feeding) {
      // Opened as the default at first, by its name after the change.
      services.backend->push("", block);
      services.backend->push("Manual input", block);
      std::this_thread::sleep_for(1ms);
    }
  });
  ASSERT_TRUE(settle([&] { return !Loopback::captured("loopback://h-mine", "u-me").empty(); }));

  // A device change restarts the capture into the same room.
  AudioSettings moved = session().audio().audioSettings();
  moved.micDevice = "Manual input";
  session().audio().setAudioSettings(moved);
  EXPECT_TRUE(peer.microphone().running.load());
  auto const sent = Loopback::captured("loopback://h-mine", "u-me").size();
  ASSERT_TRUE(settle([&] { return Loopback::captured("loopback://h-mine", "u-me").size() > sent + 5; }));

  // The connection goes: the room is destroyed while the device keeps
  // delivering, and nothing holds it afterwards.
  Loopback::serverDisconnect("loopback://h-mine", 0);
  ASSERT_TRUE(settle([&] { return session().state() == State::Reconnecting; }));
  EXPECT_FALSE(peer.microphone().running.load());
  EXPECT_TRUE(settle([&] { return Loopback::liveRooms() == 0; }));

  moveClock(3s);
  ASSERT_TRUE(settle([&] { return session().state() == State::Connected && session().audio().microphoneLive(); }));
  EXPECT_EQ(Loopback::liveRooms(), 1);
  session().leave();
  EXPECT_EQ(Loopback::liveRooms(), 0);
  feeding = false;
  feeder.join();
}

TEST_F(HangoutJoinTest, MutingWithALiveExtraSourceKeepsTheTrackOpen) {
  service.hangouts->add("h-mine", "u-me");
  session().audio().setMixer({{ExtraInput::Device, "Manual input", 1.0f, true}}, 1.0f);
  session().join("h-mine", "Mine");
  ASSERT_TRUE(settle([&] { return session().audio().microphoneLive(); }));
  session().audio().setExtrasOn(true);
  EXPECT_EQ(services.announcer.lastAnnouncement(), "Extra sources on: Manual input.");
  ASSERT_TRUE(peer.sendMix().isSending());
  // The source is live once it has delivered and the tick has seen it.
  ASSERT_TRUE(settle([&] {
    services.backend->push("", std::vector<float>(2 * 480, 0.25f));
    services.backend->push("Manual input", std::vector<float>(2 * 480, 0.25f));
    moveClock(250ms);
    return peer.sendMix().live();
  }));
  session().audio().setMicMuted(true);
  EXPECT_EQ(services.announcer.lastAnnouncement(), "Microphone muted. Extra sources still sending.");
  flush();
  auto const published = Loopback::published("loopback://h-mine", "u-me");
  ASSERT_EQ(published.size(), 1u);
  for (bool muted : published[0].mutes) EXPECT_FALSE(muted);

  // Without the extra sources the muted microphone mutes the track.
  session().audio().setExtrasOn(false);
  ASSERT_TRUE(settle([&] {
    auto const now = Loopback::published("loopback://h-mine", "u-me");
    return !now.empty() && !now[0].mutes.empty() && now[0].mutes.back();
  }));
}

// Two sources that stop in one tick, while the microphone is muted: both are
// told in order and the track is muted once; back again, it opens once.
TEST_F(HangoutJoinTest, SourcesChangingInOneTickMuteTheTrackOnce) {
  using audio::DeviceKind;
  services.backend->setDevices({{DeviceKind::capture, "Manual input", true, {48000, 2}, 480},
                                {DeviceKind::capture, "Deck", false, {48000, 2}, 480},
                                {DeviceKind::capture, "Synth", false, {48000, 2}, 480}});
  service.hangouts->add("h-mine", "u-me");
  session().audio().setMixer({{ExtraInput::Device, "Deck", 1.0f, true}, {ExtraInput::Device, "Synth", 1.0f, true}}, 1.0f);
  session().join("h-mine", "Mine");
  ASSERT_TRUE(settle([&] { return session().audio().microphoneLive(); }));
  session().audio().setExtrasOn(true);
  moveClock(250ms);  // both seen open
  ASSERT_TRUE(peer.sendMix().live());
  session().audio().setMicMuted(true);
  EXPECT_EQ(services.announcer.lastAnnouncement(), "Microphone muted. Extra sources still sending.");
  auto const mutes = [&] {
    auto const tracks = Loopback::published("loopback://h-mine", "u-me");
    return tracks.empty() ? std::vector<bool>{} : tracks[0].mutes;
  };
  ASSERT_TRUE(settle([&] { return !mutes().empty(); }));  // the published track's first state
  flush();
  ASSERT_EQ(mutes(), std::vector<bool>{false});

  services.backend->lose(DeviceKind::capture, "Deck");
  services.backend->lose(DeviceKind::capture, "Synth");
  auto const before = services.announcer.spoken.size();
  moveClock(1s);
  auto const all = spoken();
  std::vector<std::string> const told(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  EXPECT_EQ(told, (std::vector<std::string>{"Deck stopped sending", "Synth stopped sending"}));
  ASSERT_TRUE(settle([&] { return mutes().size() == 2; }));
  flush();
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true}));

  // The retry reopens both; once seen sending, the track opens again, once.
  moveClock(5s);
  moveClock(250ms);
  ASSERT_TRUE(settle([&] { return mutes().size() == 3; }));
  flush();
  EXPECT_EQ(mutes(), (std::vector<bool>{false, true, false}));
  EXPECT_TRUE(spoke("Deck is sending"));
  EXPECT_TRUE(spoke("Synth is sending"));
}

// The same joins over the local service's network room, with the events the
// service sends the user delivered as the realtime socket would.
class HangoutOverTheRoomHostTest : public HangoutJoinTest {
 protected:
  HangoutOverTheRoomHostTest() {
    service.hangouts->useLoopbackRooms(false);
    service.world().publisher([this](std::string const& user, json const& event) {
      if (user != "u-me") return;
      std::lock_guard guard(eventsLock);
      events.push_back(event);
    });
  }
  // The events the service sent the user so far, handed to the session.
  void deliverEvents() {
    std::vector<json> now;
    {
      std::lock_guard guard(eventsLock);
      now.swap(events);
    }
    for (auto const& e : now) services.realtime->events.emit(realtime::Event{e.value("type", ""), e});
  }
  std::size_t eventsWaiting() {
    std::lock_guard guard(eventsLock);
    return events.size();
  }
  bool settleWithEvents(std::function<bool()> const& done) {
    return settle([&] {
      deliverEvents();
      return done();
    });
  }

  std::mutex eventsLock;
  std::vector<json> events;
};

// Someone the service never reports (no state row, no event) is known only
// from the room: silent within the quiet period, told after it.
TEST_F(HangoutOverTheRoomHostTest, AnArrivalSeenOnlyThroughTheRoomIsToldAfterTheQuietPeriod) {
  joinConnected();
  flush();
  now += 3s;
  service.rooms->addTestPeer("h1", "u-three", 0, 0);
  ASSERT_TRUE(settle([&] { return session().roster().find("u-three") && session().roster().find("u-three")->present; }));
  now += 3s;
  service.rooms->addTestPeer("h1", "u-six", 0, 0);
  ASSERT_TRUE(settle([&] { return spoke("u-six joined the audience."); })) << ::testing::PrintToString(spoken());
  EXPECT_FALSE(spoke("u-three joined the audience."));
  EXPECT_EQ(*played, std::vector<std::string>{"join-audience"});
  std::vector<std::string> listed;
  for (auto const& p : session().people()) listed.push_back(p.identity);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"u-me", "u-six", "u-three"}));
}

// The room may name a newcomer by their login; the lists and what is said
// both use the name of their profile, as the hangout's members show it.
TEST_F(HangoutOverTheRoomHostTest, ArrivalsAndHandsAreToldByTheProfilesName) {
  {
    std::lock_guard lock(service.world().mutex);
    service.world().profiles.push_back(
        {{"id", "u-tobias"}, {"username", "tobias"}, {"full_name", "Tobias"}, {"created_at", "2026-01-01T00:00:00Z"}});
  }
  joinConnected();
  flush();
  deliverEvents();
  now += 6s;
  ASSERT_EQ(service.hangouts->token("u-tobias", "h1").status, 200);
  service.rooms->addVoicePeer("h1", "u-tobias", "tobias", nullptr);
  ASSERT_TRUE(settle([&] { return spoke("Tobias joined the audience."); })) << ::testing::PrintToString(spoken());
  EXPECT_FALSE(spoke("tobias joined the audience."));
  ASSERT_NE(session().roster().find("u-tobias"), nullptr);
  EXPECT_EQ(session().roster().find("u-tobias")->name, "Tobias");

  ASSERT_EQ(service.hangouts->answer("u-tobias", "POST", "h1", "hand", json{{"state", "raised"}}).status, 200);
  ASSERT_TRUE(settleWithEvents([&] { return spoke("Tobias raised their hand."); }))
      << ::testing::PrintToString(spoken());
  EXPECT_FALSE(spoke("tobias raised their hand."));
}

// The user's own line comes back both in the answer to sending it and as the
// service's event; whichever is first lists it, once, unspoken; the sender
// hears once that each went.
TEST_F(HangoutOverTheRoomHostTest, ChatFromTheAnswerAndTheEventIsListedOnce) {
  joinConnected();
  flush();
  deliverEvents();
  int added = 0;
  auto connection = session().chat().added.connect([&](ChatLine const&) { ++added; });
  for (bool eventFirst : {false, true}) {
    SCOPED_TRACE(eventFirst ? "event first" : "answer first");
    std::string const text = eventFirst ? "second" : "first";
    bool sent = false;
    session().chat().send(text, [&](bool ok) { sent = ok; });
    if (eventFirst) {
      // The service tells its members before it answers; the answer waits in
      // the queue while the event is applied.
      auto const until = std::chrono::steady_clock::now() + 10s;
      while (eventsWaiting() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
      deliverEvents();
      ASSERT_TRUE(settle([&] { return sent; }));
    } else {
      ASSERT_TRUE(settle([&] { return sent; }));
      ASSERT_TRUE(settle([&] { return eventsWaiting() > 0; }));
      deliverEvents();
    }
    flush();
  }
  std::vector<std::pair<std::string, std::string>> lines;
  for (auto const& line : session().chat().lines()) {
    lines.emplace_back(line.id, line.text);
    EXPECT_TRUE(line.mine);
  }
  EXPECT_EQ(lines, (std::vector<std::pair<std::string, std::string>>{{"h1-chat-1", "first"}, {"h1-chat-2", "second"}}));
  EXPECT_EQ(added, 2);
  EXPECT_TRUE(played->empty());
  EXPECT_FALSE(spoke("me: first"));
  EXPECT_EQ(said("Message sent"), 2);

  // Another member's line arrives only as the event: listed, sounded, spoken.
  ASSERT_EQ(service.hangouts->answer("u-owner", "POST", "h1", "chat", json{{"content", "hello"}}).status, 200);
  ASSERT_TRUE(settleWithEvents([&] { return session().chat().lines().size() == 3; }));
  EXPECT_FALSE(session().chat().lines().back().mine);
  EXPECT_EQ(*played, std::vector<std::string>{"chat"});
  EXPECT_EQ(added, 3);
}

}  // namespace
}  // namespace talvoro::hangout
