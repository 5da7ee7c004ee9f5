// People mode's live hangouts on a fake clock: the speakers' talk in turns
// while someone listens, the chat, a hand raised now and then and brought to
// the stage, and the visitor of a hangout a user starts, and the garden's
// table a minute after a user joins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <span>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/liveroom/liveroom.h"
#include "tests/platform/liveroom/kept_tracks.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/hangout_demo.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Demo = HangoutDemo;

// `seconds` of a tone at 48 kHz, mono.
Demo::Voice tone(double hz, double seconds) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * hz * static_cast<double>(i) / 48000));
  return std::make_shared<std::vector<std::int16_t> const>(std::move(samples));
}

// Who of the lounge's speakers a 10 ms frame heard in the room is: each says
// a tone of its own, found by its strength in the left channel; empty for a
// quiet frame.
std::string speakerOf(std::span<std::int16_t const> frame) {
  std::pair<double, char const*> const tones[] = {{440, "u-ann"}, {880, "u-bo"}, {1320, "u-cy"}};
  double best = 0;
  char const* who = "";
  for (auto const& [hz, speaker] : tones) {
    double re = 0, im = 0;
    for (std::size_t i = 0; 2 * i < frame.size(); ++i) {
      double const phase = 2 * 3.14159265 * hz * static_cast<double>(i) / 48000;
      re += frame[2 * i] * std::cos(phase);
      im += frame[2 * i] * std::sin(phase);
    }
    double const amplitude = 2 * std::hypot(re, im) / (static_cast<double>(frame.size()) / 2);
    if (amplitude > best) {
      best = amplitude;
      who = speaker;
    }
  }
  return best > 800 ? who : "";
}

// A bare room of the layer that keeps the tracks it is subscribed to.
struct Listener : liveroom::testing::KeptTracks {
  void onTrackUnsubscribed(liveroom::TrackUnsubscribedEvent const& e) override {
    std::lock_guard guard(lock);
    tracks.erase(e.participant->identity());
  }
  std::set<std::string> speakers() {
    std::lock_guard guard(lock);
    std::set<std::string> out;
    for (auto const& [who, track] : tracks) out.insert(who);
    return out;
  }
};

bool waitFor(std::function<bool()> const& done) {
  for (int i = 0; i < 500; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

class HangoutDemoTest : public ::testing::Test {
 protected:
  HangoutDemoTest() {
    service.world().publisher([this](std::string const& user, json const& event) {
      std::lock_guard guard(eventsLock);
      if (user == "u-me") events.push_back(event);
    });
    // A tone each stands for the speakers' lines, in turns: Ann, Cy, Bo.
    auto talk = Demo::takeTurns({{"u-ann", tone(440, 0.3)}, {"u-cy", tone(1320, 0.3)}, {"u-bo", tone(880, 0.3)}},
                                4800, 9600);
    demo = std::make_unique<Demo>(service.world(), *service.hangouts, *service.rooms, std::move(talk),
                                  [this] { return now; }, service.games.get());
    demo->step();  // the schedule starts here
  }

  void at(std::chrono::steady_clock::duration since) {
    now = start + since;
    demo->step();
  }
  json participant(std::string const& hangout, std::string const& who) {
    auto const state = json::parse(service.hangouts->answer("u-ann", "GET", hangout, "state", json::object()).body);
    for (auto const& p : state["data"]["participants"])
      if (p["profile"]["id"] == who) return p;
    return json::object();
  }
  std::vector<json> ofType(std::string const& type) {
    std::lock_guard guard(eventsLock);
    std::vector<json> out;
    for (auto const& e : events)
      if (e["type"] == type) out.push_back(e);
    return out;
  }
  std::vector<json> chats() {
    std::lock_guard guard(eventsLock);
    std::vector<json> out;
    for (auto const& e : events)
      if (e["type"] == "hangout.chat") out.push_back(e);
    return out;
  }

  // What the service published; declared first, so the demo's and the
  // service's threads have stopped before it goes.
  std::mutex eventsLock;
  std::vector<json> events;
  LocalService service;
  std::chrono::steady_clock::time_point const start = std::chrono::steady_clock::time_point{} + 1h;
  std::chrono::steady_clock::time_point now = start;
  std::unique_ptr<Demo> demo;
};

TEST_F(HangoutDemoTest, TwoLiveHangoutsAndTheHostIsHeardInTheLounge) {
  RecordedRequest open;
  open.query = {{"status", "open"}};
  auto const list = json::parse(service.hangouts->list(open).body);
  std::map<std::string, json> byId;
  for (auto const& h : list["data"]["hangouts"]) byId[h["id"]] = h;
  ASSERT_EQ(byId.size(), 2u);
  EXPECT_EQ(byId[Demo::kLounge]["owner"]["full_name"], "Ann Lee");
  EXPECT_EQ(byId[Demo::kLounge]["occupancy"], (json{{"audience", 1}, {"on_stage", 2}}));
  EXPECT_EQ(byId[Demo::kGarden]["occupancy"], (json{{"audience", 1}, {"on_stage", 1}}));

  // The rows name the people as their profiles do.
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["profile"]["full_name"], "Bo Park");
  auto const members =
      json::parse(service.hangouts->answer("u-bo", "GET", Demo::kLounge, "memberships", json::object()).body);
  std::map<std::string, std::string> names;
  for (auto const& m : members["data"]["memberships"]) names[m["profile_id"]] = m["profile"].value("full_name", "");
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"u-ann", "Ann Lee"}, {"u-bo", "Bo Park"}, {"u-cy", "Cy Moreno"}}));
  auto const one = json::parse(service.hangouts->answer("u-bo", "GET", Demo::kLounge, "", json::object()).body);
  EXPECT_EQ(one["data"]["owner"]["full_name"], "Ann Lee");

  // A listener who comes in hears the host's talk, looped from the voice.
  service.rooms->addTestPeer(Demo::kLounge, "u-ear", 0, 0);
  at(1s);
  bool loud = false;
  for (int i = 0; i < 100 && !loud; ++i) {
    std::this_thread::sleep_for(20ms);
    for (auto sample : service.rooms->heardBy("u-ear")) loud = loud || std::abs(sample) > 2000;
  }
  EXPECT_TRUE(loud);
}

TEST(HangoutDemoTalk, TakingTurnsLaysEachSpeakersLinesWhereTheyFall) {
  using Samples = std::vector<std::int16_t>;
  auto const line = [](Samples samples) { return std::make_shared<Samples const>(std::move(samples)); };
  struct Case {
    char const* name;
    std::vector<std::pair<std::string, Demo::Voice>> lines;
    std::size_t gap, pause;
    std::map<std::string, Samples> voices;
  };
  Case const cases[] = {
      {"two speakers, one of them twice",
       {{"a", line({1, 1})}, {"b", line({2})}, {"a", line({3})}},
       1,
       2,
       {{"a", {1, 1, 0, 0, 0, 3, 0, 0}}, {"b", {0, 0, 0, 2, 0, 0, 0, 0}}}},
      {"one line and its pause", {{"a", line({5, 5})}}, 3, 1, {{"a", {5, 5, 0}}}},
      // a pause shorter than the gap must not wrap the length around
      {"no pause", {{"a", line({1})}, {"b", line({2})}}, 2, 0, {{"a", {1, 0, 0, 0}}, {"b", {0, 0, 0, 2}}}},
      {"nothing to say", {}, 1, 1, {}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, Samples> got;
    for (auto const& [who, voice] : Demo::takeTurns(c.lines, c.gap, c.pause)) got[who] = *voice;
    EXPECT_EQ(got, c.voices);
  }
}

TEST(HangoutDemoTalk, TheTalkIsReadFromItsIndexAndUnreadableLinesAreLeftOut) {
  talvoro::testing::TempDir dir;
  auto const write = [&](std::string const& name, std::string const& bytes) {
    std::ofstream(dir.path() / name, std::ios::binary) << bytes;
  };
  write("one.raw", std::string("\x01\x00\x02\x00", 4));  // samples 1, 2
  write("two.raw", std::string("\xff\xff", 2));          // -1
  write("empty.raw", "");
  write("lounge.txt", "u-ann one.raw\nu-cy missing.raw\nno-space\nu-cy empty.raw\nu-cy two.raw\n");
  auto const talk = Demo::loadTalk((dir.path() / "lounge.txt").string());
  ASSERT_EQ(talk.size(), 2u);
  // Ann's two samples, 0.8 s between the lines, Cy's one, 3 s after it.
  std::size_t const length = 2 + 38400 + 1 + 144000;
  ASSERT_EQ(talk.at("u-ann")->size(), length);
  ASSERT_EQ(talk.at("u-cy")->size(), length);
  EXPECT_EQ((*talk.at("u-ann"))[1], 2);
  EXPECT_EQ((*talk.at("u-ann"))[2 + 38400], 0);
  EXPECT_EQ((*talk.at("u-cy"))[2 + 38400], -1);
  EXPECT_TRUE(Demo::loadTalk((dir.path() / "nowhere.txt").string()).empty());
}

// Real time: the room host says the voices on its own clock.
TEST_F(HangoutDemoTest, TheStagesSpeakersTakeTurnsAndOneWhoComesUpTalksInStep) {
  // Who spoke, in the order heard, over the next `length` of the room.
  auto const turns = [&](std::string const& ear, std::chrono::milliseconds length) {
    auto const from = service.rooms->heardBy(ear).size();
    std::this_thread::sleep_for(length);
    auto const heard = service.rooms->heardBy(ear);
    std::vector<std::string> who;
    for (std::size_t at = from; at + 960 <= heard.size(); at += 960)
      if (auto const speaker = speakerOf(std::span(heard).subspan(at, 960)); !speaker.empty()) who.push_back(speaker);
    return who;
  };
  // Each change of speaker; in turns, once a line.
  auto const changes = [](std::vector<std::string> const& who) {
    int n = 0;
    for (std::size_t i = 1; i < who.size(); ++i) n += who[i] != who[i - 1] ? 1 : 0;
    return n;
  };
  service.rooms->addTestPeer(Demo::kLounge, "u-ear", 0, 0);
  at(1s);
  // A round is 1.3 s: Ann, Cy, Bo's silence while in the audience, a pause.
  auto const two = turns("u-ear", 2600ms);
  ASSERT_GE(two.size(), 80u) << "the speakers are not heard";
  EXPECT_EQ(std::set<std::string>(two.begin(), two.end()), (std::set<std::string>{"u-ann", "u-cy"}));
  EXPECT_LE(changes(two), 8) << "the two talk over each other";

  // Bo comes to the stage later and takes up the talk where it is.
  at(25s);
  at(29s);
  ASSERT_TRUE(participant(Demo::kLounge, "u-bo")["is_speaker"].get<bool>());
  auto const three = turns("u-ear", 2600ms);
  EXPECT_EQ(std::set<std::string>(three.begin(), three.end()), (std::set<std::string>{"u-ann", "u-bo", "u-cy"}));
  EXPECT_LE(changes(three), 11) << "Bo talks over the others";
  // Back in the audience, he is silent again.
  at(69s);
  auto const after = turns("u-ear", 1300ms);
  EXPECT_EQ(std::count(after.begin(), after.end(), "u-bo"), 0);
}

TEST_F(HangoutDemoTest, ARoomClientGetsEachSpeakersVoiceOnlyWhileSomeoneListens) {
  auto const join = [&](std::string const& who, liveroom::Room& room, Listener& listener) {
    auto const answer = json::parse(service.hangouts->token(who, Demo::kLounge).body)["data"];
    room.setDelegate(&listener);
    return room.connect(answer["ws_url"].get<std::string>(), answer["token"].get<std::string>(), {});
  };
  // What the room showed of the others as it was joined: who has a microphone.
  auto const publishing = [](liveroom::Room const& room) {
    std::set<std::string> out;
    for (auto const& weak : room.remoteParticipants())
      if (auto const p = weak.lock(); p && !p->trackPublications().empty()) out.insert(p->identity());
    return out;
  };
  {
    Listener listener;
    liveroom::Room room;
    ASSERT_TRUE(join("u-me", room, listener));
    EXPECT_TRUE(publishing(room).empty()) << "voices went on in an empty room";
    at(1s);
    std::set<std::string> const speakers{"u-ann", "u-cy"};
    ASSERT_TRUE(waitFor([&] { return listener.speakers() == speakers; }));
    // Ann's voice is heard through her own track.
    std::shared_ptr<liveroom::Track> ann;
    {
      std::lock_guard guard(listener.lock);
      ann = listener.tracks.at("u-ann");
    }
    auto const stream = liveroom::AudioStream::fromTrack(ann, {});
    ASSERT_TRUE(stream);
    bool loud = false;
    liveroom::AudioFrameEvent event;
    for (int i = 0; i < 200 && !loud && stream->read(event); ++i)
      for (auto sample : event.frame.data) loud = loud || std::abs(sample) > 2000;
    EXPECT_TRUE(loud);
    room.disconnect();
  }
  ASSERT_TRUE(waitFor([&] { return service.rooms->present(Demo::kLounge).size() == 3; }));
  at(2s);  // nobody listens: the voices go off
  Listener listener;
  liveroom::Room room;
  ASSERT_TRUE(join("u-you", room, listener));
  EXPECT_TRUE(publishing(room).empty());
  at(3s);
  ASSERT_TRUE(waitFor([&] { return listener.speakers() == std::set<std::string>{"u-ann", "u-cy"}; }));
}

TEST_F(HangoutDemoTest, AChatLineAboutEveryMinute) {
  service.hangouts->token("u-me", Demo::kLounge);
  at(14s);
  EXPECT_TRUE(chats().empty());
  at(15s);
  ASSERT_EQ(chats().size(), 1u);
  at(74s);
  EXPECT_EQ(chats().size(), 1u);
  at(75s);
  ASSERT_EQ(chats().size(), 2u);
  EXPECT_NE(chats()[0]["message"]["content"], chats()[1]["message"]["content"]);
}

TEST_F(HangoutDemoTest, BoRaisesAHandIsBroughtUpAndLaterGoesBack) {
  at(24s);
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["hand_state"], "none");
  at(25s);
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["hand_state"], "raised");
  EXPECT_EQ(json::parse(service.rooms->metadataOf(Demo::kLounge, "u-bo")), (json{{"handRaised", true}}));
  at(28s);
  EXPECT_FALSE(participant(Demo::kLounge, "u-bo")["is_speaker"].get<bool>());
  at(29s);
  EXPECT_TRUE(participant(Demo::kLounge, "u-bo")["is_speaker"].get<bool>());
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["hand_state"], "none");
  at(68s);
  EXPECT_TRUE(participant(Demo::kLounge, "u-bo")["is_speaker"].get<bool>());
  at(69s);
  EXPECT_FALSE(participant(Demo::kLounge, "u-bo")["is_speaker"].get<bool>());
  // And up again a while later.
  at(158s);
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["hand_state"], "none");
  at(159s);
  EXPECT_EQ(participant(Demo::kLounge, "u-bo")["hand_state"], "raised");
}

TEST_F(HangoutDemoTest, TheHostBringsTheUsersRaisedHandToTheStage) {
  service.hangouts->token("u-me", Demo::kLounge);
  at(5s);
  ASSERT_EQ(service.hangouts->answer("u-me", "POST", Demo::kLounge, "hand", {{"state", "raised"}}).status, 200);
  at(6s);
  at(9s);
  EXPECT_FALSE(participant(Demo::kLounge, "u-me")["is_speaker"].get<bool>());
  at(10s);
  EXPECT_TRUE(participant(Demo::kLounge, "u-me")["is_speaker"].get<bool>());
  // A hand lowered before the time is left alone.
  ASSERT_EQ(service.hangouts->answer("u-ann", "POST", Demo::kLounge, "demote", {{"target_profile_id", "u-me"}}).status,
            200);
  ASSERT_EQ(service.hangouts->answer("u-me", "POST", Demo::kLounge, "hand", {{"state", "raised"}}).status, 200);
  at(11s);
  ASSERT_EQ(service.hangouts->answer("u-me", "POST", Demo::kLounge, "hand", {{"state", "none"}}).status, 200);
  at(20s);
  EXPECT_FALSE(participant(Demo::kLounge, "u-me")["is_speaker"].get<bool>());
}

TEST_F(HangoutDemoTest, AHangoutAUserStartsGetsAVisitorWhoSaysHelloAndRaisesAHand) {
  at(3s);
  auto const made = json::parse(service.hangouts->create("u-me", {{"title", "Mine"}}).body)["data"]["id"].get<std::string>();
  auto const closed = json::parse(service.hangouts->create("u-me", {{"title", "Gone"}}).body)["data"]["id"].get<std::string>();
  service.hangouts->close(closed);
  service.hangouts->token("u-me", made);
  at(12s);
  EXPECT_TRUE(service.rooms->present(made).empty());
  at(13s);
  EXPECT_EQ(service.rooms->present(made), std::vector<std::string>{"n-sam"});
  EXPECT_TRUE(service.rooms->present(closed).empty());
  auto const said = chats();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0]["hangout_id"], made);
  EXPECT_EQ(said[0]["message"]["sender"]["id"], "n-sam");
  EXPECT_EQ(said[0]["message"]["content"], "Hello! Mind if I join you?");
  EXPECT_EQ(participant(made, "n-sam")["hand_state"], "raised");
  // Sam visits the next hangout started too, leaving the first.
  auto const next = json::parse(service.hangouts->create("u-me", {{"title", "Again"}}).body)["data"]["id"].get<std::string>();
  at(23s);
  EXPECT_EQ(service.rooms->present(next), std::vector<std::string>{"n-sam"});
  EXPECT_TRUE(service.rooms->present(made).empty());
}

TEST_F(HangoutDemoTest, TheGardensHostOpensATableAMinuteAfterAUserJoins) {
  at(2s);
  ASSERT_EQ(service.hangouts->token("u-me", Demo::kGarden).status, 200);
  at(3s);
  at(62s);
  EXPECT_TRUE(ofType("game.table").empty());
  at(63s);
  auto tables = ofType("game.table");
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]["venue"], (json{{"type", "hangout"}, {"hangout_id", Demo::kGarden}}));
  EXPECT_EQ(tables[0]["status"], "lobby");
  auto const table = tables[0]["table_id"].get<std::string>();
  EXPECT_EQ(service.games->statusOf(table), "lobby");

  // A rejoin opens no second table, nor does another user who comes while
  // hers is open.
  ASSERT_EQ(service.hangouts->token("u-me", Demo::kGarden).status, 200);
  ASSERT_EQ(service.hangouts->token("u-you", Demo::kGarden).status, 200);
  at(70s);
  at(200s);
  EXPECT_EQ(ofType("game.table").size(), 1u);
  // The lounge has a host but no table from this.
  ASSERT_EQ(service.hangouts->token("u-me", Demo::kLounge).status, 200);
  at(300s);
  EXPECT_EQ(ofType("game.table").size(), 1u);
}

TEST(HangoutPeopleMode, EachAddressSignsInAsItsOwnPersonAndFindsTheDemoHangouts) {
  LocalService service{[] {
    LocalService::Options options;
    options.people = true;
    return options;
  }()};
  std::vector<std::string> ids;
  for (auto const* email : {"one@example.com", "two@example.com", "one@example.com"}) {
    RecordedRequest request;
    request.headers = {{"Authorization", "Bearer " + testing::signInByCode(service, email)}};
    ids.push_back(service.world().caller(request).value_or(""));
  }
  EXPECT_FALSE(ids[0].empty());
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(ids[0], ids[2]);
  auto const list = json::parse(service.hangouts->list(RecordedRequest{}).body);
  std::set<std::string> listed;
  for (auto const& h : list["data"]["hangouts"]) listed.insert(h["id"]);
  EXPECT_TRUE(listed.count(Demo::kLounge) && listed.count(Demo::kGarden));
}

// The Hangouts tab's count and the list's "N live hangouts" are one number:
// the open public hangouts, as they are started and closed.
TEST(HangoutPeopleMode, TheTabsCountIsTheLists) {
  LocalService service{[] {
    LocalService::Options options;
    options.people = true;
    return options;
  }()};
  auto const token = testing::signInByCode(service, "one@example.com");
  RecordedRequest caller;
  caller.headers = {{"Authorization", "Bearer " + token}};
  auto const me = service.world().caller(caller).value_or("");
  auto const counts = [&] {
    http::Request request;
    request.url = service.api.url() + "/summary";
    request.headers.add("Authorization", "Bearer " + token);
    request.timeout = 10s;
    RecordedRequest open;
    open.query = {{"visibility", "public"}, {"status", "open"}, {"limit", "50"}};
    auto const listed = json::parse(service.hangouts->list(open).body)["data"]["hangouts"].size();
    auto const tab = json::parse(http::defaultClient().perform(request).body)["data"]["active_hangouts"];
    return std::make_pair(static_cast<std::int64_t>(listed), tab.get<std::int64_t>());
  };
  EXPECT_EQ(counts(), std::make_pair(std::int64_t{2}, std::int64_t{2}));
  auto const made = json::parse(service.hangouts->create(me, {{"title", "Mine"}}).body)["data"]["id"].get<std::string>();
  EXPECT_EQ(counts(), std::make_pair(std::int64_t{3}, std::int64_t{3}));
  service.hangouts->close(made);
  EXPECT_EQ(counts(), std::make_pair(std::int64_t{2}, std::int64_t{2}));
}

// Tests end the room host to play its death; the demo's speakers and the
// hangouts' routes that used it must not reach for it afterwards.
TEST(HangoutPeopleMode, TheRestGoesOnWhenTheRoomHostStops) {
  LocalService service{[] {
    LocalService::Options options;
    options.people = true;
    return options;
  }()};
  service.stopRoomHost();
  service.stepDemo();
  service.hangouts->kick(Demo::kLounge, "u-ann");
  service.hangouts->close(Demo::kGarden);
  RecordedRequest open;
  open.query = {{"status", "open"}};
  auto const list = json::parse(service.hangouts->list(open).body);
  EXPECT_EQ(list["data"]["hangouts"].size(), 1u);
}

}  // namespace
}  // namespace talvoro::localservice
