/*
 * Runs the service in people mode and talks to its conversation, message and game routes as two
 * signed-in users, checking both the HTTP answers and the events published. The fixture signs both
 * users in first and installs its event recorder last, so tests count what is published after
 * that. Some tests use the demo conversations, such as Book club; others add conversations or
 * tables straight through the service's own objects to get exact contents. The recorder and
 * eventsOf share a lock, since events can arrive on the service's threads. Game tests poll with an
 * upper bound because bots play in the background.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>
#include <thread>

#include "platform/http/http.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

class ConversationRoutesTest : public ::testing::Test {
 protected:
  ConversationRoutesTest() : service(LocalService::Options{.people = true}) {
    token = testing::signInByCode(service, "dee@example.com");
    other = testing::signInByCode(service, "eli@example.com");
    me = userOf(token);
    them = userOf(other);
    service.world().publisher([this](std::string const& user, json const& event) {
      std::lock_guard lock(eventsMutex);
      events.emplace_back(user, event);
    });
  }

  // Asks the world directly, without HTTP, whose token this is, by handing it a request with just
  // the Authorization header. A token it can't place gives an empty id.
  std::string userOf(std::string const& bearer) {
    RecordedRequest request;
    request.headers.emplace_back("Authorization", "Bearer " + bearer);
    return service.world().caller(request).value_or("");
  }

  // The Authorization header is sent even for an empty bearer, so the 401 case presents a header
  // without a token. Content-Type is added just when there is a body.
  http::Response send(std::string const& method, std::string const& target, std::string const& bearer,
                      std::string body = {}) {
    http::Request request;
    request.method = method;
    request.url = service.api.url() + target;
    request.headers.add("Authorization", "Bearer " + bearer);
    if (!body.empty()) {
      request.headers.add("Content-Type", "application/json");
      request.body = std::move(body);
    }
    request.timeout = 10s;
    return http::defaultClient().perform(request);
  }
  // Sends as the first user. A status other than 200 is recorded as a failure, with the answer's
  // body, but the test goes on; a JSON object without data then gives null.
  json ok(std::string const& method, std::string const& target, std::string body = {}) {
    auto const r = send(method, target, token, std::move(body));
    EXPECT_EQ(r.status, 200) << method << " " << target << ": " << r.body;
    return json::parse(r.body, nullptr, false)["data"];
  }
  std::int64_t summaryUnread() { return json::parse(send("GET", "/summary", token).body)["data"]["unread_messages"]; }

  // Returns copies taken under the lock, so a test can look at them while the service goes on
  // publishing. Events without a type are passed over instead of throwing.
  std::vector<std::pair<std::string, json>> eventsOf(std::string const& type) {
    std::lock_guard lock(eventsMutex);
    std::vector<std::pair<std::string, json>> found;
    for (auto const& e : events)
      if (e.second.value("type", "") == type) found.push_back(e);
    return found;
  }

  // What the service published; declared first, so the service's threads
  // (the demo people, the games' bots) have stopped before it goes.
  std::mutex eventsMutex;
  std::vector<std::pair<std::string, json>> events;
  LocalService service;
  std::string token, other, me, them;
};

TEST_F(ConversationRoutesTest, ListsPagesOfTwentyFiveByCursorLatestActivityFirst) {
  auto const first = ok("GET", "/conversations?limit=25");
  ASSERT_EQ(first["items"].size(), 25u);
  EXPECT_TRUE(first["has_more"]);
  // The cursor is handed back as received. The last page leaves next_cursor out instead of sending
  // it empty.
  auto const second = ok("GET", "/conversations?cursor=" + first["next_cursor"].get<std::string>() + "&limit=25");
  EXPECT_FALSE(second["has_more"]);
  EXPECT_FALSE(second.contains("next_cursor"));
  std::vector<json> all(first["items"].begin(), first["items"].end());
  all.insert(all.end(), second["items"].begin(), second["items"].end());
  EXPECT_GE(all.size(), 27u);
  std::set<std::int64_t> ids;
  // The stamps are compared as text, and "9999" sorts after a stamp that begins with an earlier
  // year, so the first row passes. Equal stamps are allowed.
  std::string previous = "9999";
  for (auto const& item : all) {
    EXPECT_TRUE(ids.insert(item["id"].get<std::int64_t>()).second) << "listed twice: " << item["id"];
    EXPECT_LE(item["updated_at"].get<std::string>(), previous) << item["title"];
    previous = item["updated_at"];
  }
  // The demo set holds every kind a row tells: unread, muted, empty, groups.
  auto has = [&](auto pred) { return std::any_of(all.begin(), all.end(), pred); };
  EXPECT_TRUE(has([](json const& i) { return i["unread_count"] > 0; }));
  EXPECT_TRUE(has([](json const& i) { return i.value("muted_until", "") == "always"; }));
  EXPECT_TRUE(has([](json const& i) { return i["last_message"]["created_at"] == ""; }));
  EXPECT_TRUE(has([](json const& i) { return i["type"] == "group"; }));
  EXPECT_EQ(send("GET", "/conversations?limit=0", token).status, 400);
  EXPECT_EQ(send("GET", "/conversations?cursor=x", token).status, 400);
  EXPECT_EQ(send("GET", "/conversations", "").status, 401);
}

TEST_F(ConversationRoutesTest, MessagesPageNewestFirstAndRepliesNameTheirParent) {
  // Asks for 50 rows because the demo list is longer than one page of 25, and the club could be on
  // the second.
  auto const list = ok("GET", "/conversations?limit=50")["items"];
  auto const club = std::find_if(list.begin(), list.end(), [](json const& i) { return i["title"] == "Book club"; });
  ASSERT_NE(club, list.end());
  std::string const id = std::to_string((*club)["id"].get<std::int64_t>());
  auto const page = ok("GET", "/conversations/" + id + "/messages?limit=25&sort=newest");
  ASSERT_EQ(page["items"].size(), 25u);
  // Ids stand in for age: a newer message has the higher id. The older page then has to start
  // below the last id of this one, so nothing is repeated.
  EXPECT_GT(page["items"][0]["id"], page["items"][24]["id"]);
  auto const older = ok("GET", "/conversations/" + id + "/messages?cursor=" + page["next_cursor"].get<std::string>() +
                                   "&limit=25&sort=newest");
  EXPECT_LT(older["items"][0]["id"], page["items"][24]["id"]);
  // Its game table waits in the lobby.
  json tables;
  // The table may not be open yet, so this polls up to 50 times, 50 ms apart, about 2.5 s in all.
  // tables starts as null, which isn't an array, so at least one request is made.
  for (int i = 0; i < 50 && (!tables.is_array() || tables.empty()); ++i) {
    std::this_thread::sleep_for(50ms);
    tables = ok("GET", "/games/tables?conversation_id=" + id)["tables"];
  }
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]["status"], "lobby");
  // The blocked member's messages come marked.
  auto const all = ok("GET", "/conversations/" + id + "/messages?limit=100&sort=newest")["items"];
  EXPECT_TRUE(std::any_of(all.begin(), all.end(), [](json const& m) { return m["from_blocked"] == true; }));

  std::int64_t const parent = page["items"][3]["id"];
  auto const sent = ok("POST", "/conversations/" + id + "/messages",
                       json{{"parent_message_id", parent}, {"text_content", "hi"}}.dump());
  EXPECT_EQ(sent["replied_to"]["id"], parent);
  EXPECT_EQ(sent["content"]["text"], "hi");
  EXPECT_EQ(sent["sender"]["id"], me);
  // The event has to be recorded by the time the POST is answered, as nothing waits for it.
  auto const told = eventsOf("message.new");
  ASSERT_EQ(told.size(), 1u);  // the one member with a channel
  EXPECT_EQ(told[0].second["message"]["id"], sent["id"]);

  // A reply to a message of another conversation, an empty message and a
  // stranger's message are refused.
  EXPECT_EQ(send("POST", "/conversations/" + id + "/messages", token, R"({"parent_message_id":999999,"text_content":"x"})").status, 400);
  EXPECT_EQ(send("POST", "/conversations/" + id + "/messages", token, R"({"text_content":"  "})").status, 400);
  // To someone outside the conversation it is simply not found: 404 for posting and for reading,
  // not 403.
  EXPECT_EQ(send("POST", "/conversations/" + id + "/messages", other, R"({"text_content":"x"})").status, 404);
  EXPECT_EQ(send("GET", "/conversations/" + id, other).status, 404);
}

// Ana's table in the book club is played: she begins once the user sits
// down, takes her turn as a bot would, and the game then waits on the user.
TEST_F(ConversationRoutesTest, TheDemoHostBeginsHerTableWhenTheUserSitsAndPlaysHerTurns) {
  // Kept short so that the bot's turn fits within the wait below, 100 polls of 20 ms, about 2 s.
  service.games->botDelay(10ms);
  auto const list = ok("GET", "/conversations?limit=50")["items"];
  auto const club = std::find_if(list.begin(), list.end(), [](json const& i) { return i["title"] == "Book club"; });
  ASSERT_NE(club, list.end());
  std::string const id = std::to_string((*club)["id"].get<std::int64_t>());
  json tables;
  for (int i = 0; i < 50 && (!tables.is_array() || tables.empty()); ++i) {
    std::this_thread::sleep_for(50ms);
    tables = ok("GET", "/games/tables?conversation_id=" + id)["tables"];
  }
  ASSERT_EQ(tables.size(), 1u);
  std::string const table = tables[0]["public_id"];
  ASSERT_EQ(service.games->statusOf(table), "lobby");

  auto const joined = ok("POST", "/games/tables/" + table + "/actions",
                         json{{"client_id", "sit"}, {"action", {{"type", "table.join"}}}}.dump());
  // Both events come in the answer to the join itself: the host begins within that request, so the
  // status can be checked without waiting.
  ASSERT_EQ(joined["events"].size(), 2u);
  EXPECT_EQ(joined["events"][0]["type"], "seat.joined");
  EXPECT_EQ(joined["events"][1]["text"], "The game begins.");
  EXPECT_EQ(service.games->statusOf(table), "active");

  // Ana's seat rolls and moves by itself; then the user is asked to roll.
  json view;
  for (int i = 0; i < 100; ++i) {
    view = ok("GET", "/games/tables/" + table)["view"];
    if (view["prompt"]["key"] == "turn") break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(view["prompt"]["text"], "Your turn: roll the die.");
  ASSERT_EQ(view["actions"].size(), 1u);
  EXPECT_EQ(view["actions"][0]["id"], "roll");

  // The user's own table waits for the user to begin it.
  std::string const mine = ok("POST", "/games/tables",
                              json{{"game_key", "race"}, {"venue", {{"type", "conversation"}, {"conversation_id", std::stoll(id)}}}}.dump())
                               ["table"]["public_id"];
  auto const sat = send("POST", "/games/tables/" + mine + "/actions", other,
                        json{{"client_id", "sit"}, {"action", {{"type", "table.join"}}}}.dump());
  EXPECT_EQ(sat.status, 200) << sat.body;
  EXPECT_EQ(service.games->statusOf(mine), "lobby");
}

// The venue's list keeps a game that was played to its end, so the players
// still find its table; a table ended before its time leaves the list.
TEST_F(ConversationRoutesTest, AFinishedTableStaysTheVenuesTableAndAnEndedOneGoes) {
  service.games->botDelay(1ms);
  service.games->playFor(me);  // both seats play by themselves
  json const venue = {{"type", "conversation"}, {"conversation_id", 424242}};
  auto const played = service.games->open(me, "race", venue, 1, true);
  // Waits for at most 500 polls of 10 ms, about 5 s, for the game to be played out.
  for (int i = 0; i < 500 && service.games->statusOf(played) != "finished"; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(service.games->statusOf(played), "finished");
  auto tables = ok("GET", "/games/tables?conversation_id=424242")["tables"];
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]["public_id"], played);
  EXPECT_EQ(tables[0]["status"], "finished");

  // Opened after the finished table and then ended, so the list must hold the finished one again,
  // neither both tables nor the latest.
  auto const ended = service.games->open(me, "race", venue, 0, false);
  ok("POST", "/games/tables/" + ended + "/end");
  tables = ok("GET", "/games/tables?conversation_id=424242")["tables"];
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0]["public_id"], played);
}

TEST_F(ConversationRoutesTest, OnlyTheAuthorDeletesAndMembersHearIt) {
  auto const id = service.conversations->add("direct", "", {me, them});
  auto const mine = service.conversations->post(id, me, {{"type", "text"}, {"text", "mine"}});
  auto const theirs = service.conversations->post(id, them, {{"type", "text"}, {"text", "theirs"}});
  auto const path = [](json const& m) { return "/messages/" + std::to_string(m["id"].get<std::int64_t>()); };
  // A member who didn't write the message gets 403. A message already deleted gives 404, so a
  // repeated delete isn't reported as a success.
  EXPECT_EQ(send("DELETE", path(theirs), token).status, 403);
  EXPECT_EQ(send("DELETE", path(mine), token).status, 200);
  EXPECT_EQ(send("DELETE", path(mine), token).status, 404);
  auto const deleted = eventsOf("message.delete");
  // One successful delete, told to both members: 1 x 2 = 2. The two refused ones publish nothing.
  ASSERT_EQ(deleted.size(), 2u);
  EXPECT_EQ(deleted[0].second["message_id"], mine["id"]);
  auto const left = ok("GET", "/conversations/" + std::to_string(id) + "/messages?limit=25&sort=newest")["items"];
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["id"], theirs["id"]);
}

TEST_F(ConversationRoutesTest, ReadingLowersTheSummaryCount) {
  auto const before = summaryUnread();
  ASSERT_GT(before, 0);
  auto const list = ok("GET", "/conversations?limit=50")["items"];
  std::int64_t unreadHere = 0;
  std::int64_t id = 0;
  // id and count are set together, so they belong to the same row, the last unread one in the
  // list. With 7 unread in all and 3 in that row, the summary has to read 4 afterwards.
  for (auto const& i : list)
    if (i["unread_count"] > 0) id = i["id"], unreadHere = i["unread_count"];
  ok("POST", "/conversations/" + std::to_string(id) + "/read");
  EXPECT_EQ(summaryUnread(), before - unreadHere);
  auto const read = eventsOf("message.read");
  // Reading is told to the reader alone, not to the other members.
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].first, me);
}

TEST_F(ConversationRoutesTest, DirectStartFindsTheExistingOneAndAudioComesFromTheMediaHost) {
  // Starting a direct conversation twice with the same person answers 200 both times, with the
  // same id. With oneself it is 400, with an unknown person 404.
  auto const made = ok("POST", "/conversations", json{{"type", "direct"}, {"participant_ids", {them}}}.dump());
  auto const again = ok("POST", "/conversations", json{{"type", "direct"}, {"participant_ids", {them}}}.dump());
  EXPECT_EQ(made["conversation"]["id"], again["conversation"]["id"]);
  EXPECT_EQ(send("POST", "/conversations", token, json{{"type", "direct"}, {"participant_ids", {me}}}.dump()).status, 400);
  EXPECT_EQ(send("POST", "/conversations", token, json{{"type", "direct"}, {"participant_ids", {"nobody"}}}.dump()).status, 404);

  std::int64_t const id = made["conversation"]["id"];
  // Has to come before the posted clip-1 message below: an audio_file_id the media host doesn't
  // hold, like "missing", is refused with 409.
  service.media.put("clip-1", "OggS", "audio/ogg");
  auto const voice = service.conversations->post(id, them, {{"type", "audio"}, {"duration_seconds", 3}}, std::nullopt, "clip-1");
  auto const url = ok("GET", "/messages/" + std::to_string(voice["id"].get<std::int64_t>()) + "/audio")["signedUrl"];
  EXPECT_EQ(url, service.media.url() + "clip-1");
  // A voice message posts the uploaded file's id.
  auto const sent = ok("POST", "/conversations/" + std::to_string(id) + "/messages", R"({"audio_file_id":"clip-1"})");
  EXPECT_EQ(sent["content"]["type"], "audio");
  EXPECT_EQ(send("POST", "/conversations/" + std::to_string(id) + "/messages", token, R"({"audio_file_id":"missing"})").status, 409);
}

TEST_F(ConversationRoutesTest, InvitationsAndRemovalReachTheUsersChannel) {
  auto const waiting = ok("GET", "/conversations/invitations")["items"];
  ASSERT_EQ(waiting.size(), 1u);  // the demo set's
  EXPECT_EQ(waiting[0]["invited_by"]["user_id"], "c-eve");
  // Both users are members from the start, so removeMember below has someone to remove. The
  // invitation is counted apart from membership and joins the demo one: 1 + 1 = 2.
  auto const group = service.conversations->add("group", "Tea", {them, me});
  service.conversations->invite(group, me, them);
  EXPECT_EQ(ok("GET", "/conversations/invitations")["items"].size(), 2u);
  service.conversations->withdraw(group, me);
  // One event for the invitation and one for its withdrawal; adding the group publishes none of
  // this type.
  EXPECT_EQ(eventsOf("conversation.invitations").size(), 2u);
  service.conversations->removeMember(group, me);
  // Once removed, the user gets the same 404 as someone who was never a member.
  EXPECT_EQ(send("GET", "/conversations/" + std::to_string(group), token).status, 404);
  EXPECT_EQ(eventsOf("conversation.removed").size(), 1u);
}

}  // namespace
}  // namespace talvoro::localservice
