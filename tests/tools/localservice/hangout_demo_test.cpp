// People mode's live hangouts on a fake clock: the host's talk in the room,
// the chat, a hand raised now and then and brought to the stage, and the
// visitor of a hangout a user starts, and the garden's table a minute after
// a user joins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/hangout_demo.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using Demo = HangoutDemo;

class HangoutDemoTest : public ::testing::Test {
 protected:
  HangoutDemoTest() {
    service.world().publisher([this](std::string const& user, json const& event) {
      std::lock_guard guard(eventsLock);
      if (user == "u-me") events.push_back(event);
    });
    // A second of a loud tone stands for the host's talk.
    std::vector<std::int16_t> voice(48000);
    for (std::size_t i = 0; i < voice.size(); ++i)
      voice[i] = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * static_cast<double>(i) / 48000));
    demo = std::make_unique<Demo>(service.world(), *service.hangouts, *service.rooms,
                                  std::make_shared<std::vector<std::int16_t> const>(std::move(voice)),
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
  EXPECT_EQ(byId[Demo::kLounge]["occupancy"], (json{{"audience", 2}, {"on_stage", 1}}));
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
  bool loud = false;
  for (int i = 0; i < 100 && !loud; ++i) {
    std::this_thread::sleep_for(20ms);
    for (auto sample : service.rooms->heardBy("u-ear")) loud = loud || std::abs(sample) > 2000;
  }
  EXPECT_TRUE(loud);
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

}  // namespace
}  // namespace talvoro::localservice
