// The local service's comment routes over HTTP: paging by cursor, posting
// with its refusals, who may delete, reactions, the audio address, and the
// events every user hears.
#include "tools/localservice/routes_comments.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <mutex>
#include <set>
#include <thread>

#include "platform/http/http.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the comment routes on a bare ApiServer, without sign-in or demo people. The world is filled
// by hand, and each published event is kept so that tests can compare it.
class CommentRoutesTest : public ::testing::Test {
 protected:
  CommentRoutesTest() {
    // The bearer token is the user's id.
    api.world().identify([](std::string const& token) { return std::optional<Identity>(Identity{token, token + "@x.org"}); });
    // Called for each user an event goes to, on whatever thread publishes it. Hence the mutex
    // around the list, which the test reads from its own thread.
    api.world().publisher([this](std::string const& user, json const& event) {
      std::lock_guard lock(eventsMutex);
      events.emplace_back(user, event);
    });
    std::lock_guard lock(api.world().mutex);
    // owner_id is what makes u-boss the bubble's manager in the deletion test.
    api.world().bubbles.push_back({{"id", "b-1"}, {"name", "Walkers"}, {"owner_id", "u-boss"}});
    // The busy thread's pondle as another area shares it: Ada's, in a bubble.
    api.world().pondles.push_back({{"public_id", CommentRoutes::kBusyPondle},
                                   {"author", {{"id", "u-ada"}, {"username", "ada"}}},
                                   {"comments_closed", false},
                                   {"bubble", {{"id", "b-1"}, {"name", "Walkers"}}}});
  }

  // Returns the body and puts the status in the last reference. An empty user sends no token and
  // an empty body sends none at all. An answer that isn't JSON comes back as a discarded value
  // instead of throwing.
  json call(std::string const& method, std::string const& target, std::string const& user, int& status,
            std::string body = "") {
    http::Request request;
    request.method = method;
    request.url = api.url() + target;
    request.timeout = 10s;
    if (!user.empty()) request.headers.add("Authorization", "Bearer " + user);
    if (!body.empty()) {
      request.headers.add("Content-Type", "application/json");
      request.body = std::move(body);
    }
    auto const response = http::defaultClient().perform(request);
    status = response.status;
    return json::parse(response.body, nullptr, false);
  }

  // Returns a copy made under the lock, so a test can look through it while further events come
  // in.
  std::vector<std::pair<std::string, json>> heard() {
    std::lock_guard lock(eventsMutex);
    return events;
  }

  // Must stay above routes: members are built in the order they are declared, and routes is given
  // both the server and its world.
  ApiServer api{ApiServer::Options{.mediaUrl = "http://media.test/media/"}};
  CommentRoutes routes{api, api.world(), {.people = false, .mediaUrl = "http://media.test/media/"}};
  std::mutex eventsMutex;
  std::vector<std::pair<std::string, json>> events;
};

TEST_F(CommentRoutesTest, PagesNewestFirstByCursor) {
  int status = 0;
  std::vector<std::string> ids;
  std::string target = "/pondles/p-talk/comments?limit=50";
  std::vector<std::size_t> sizes;
  // Three pages are expected, and the bound of four keeps a cursor that never ends from looping
  // for ever. A fourth page would still show up in sizes.
  for (int page = 0; page < 4; ++page) {
    auto const answer = call("GET", target, "", status);
    ASSERT_EQ(status, 200) << target;
    auto const& data = answer["data"];
    sizes.push_back(data["items"].size());
    for (auto const& item : data["items"]) ids.push_back(item["public_id"]);
    if (!data["has_more"].get<bool>()) {
      EXPECT_FALSE(data.contains("next_cursor"));
      break;
    }
    target = "/pondles/p-talk/comments?cursor=" + data["next_cursor"].get<std::string>() + "&limit=50";
  }
  // The thread has 120 comments, cut into 50, 50 and 20. The set below must also count 120, so no
  // comment comes twice.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
  std::set<std::string> const distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 120u);

  // Newest first, with replies and voice comments among them.
  auto const first = call("GET", "/pondles/p-talk/comments?limit=20", "", status)["data"]["items"];
  EXPECT_EQ(first.size(), 20u);
  // Compares the times as text, which works because the timestamps share one form with the largest
  // unit first.
  EXPECT_GT(first[0]["created_at"].get<std::string>(), first[19]["created_at"].get<std::string>());
  bool reply = false, voice = false;
  for (auto const& item : first) {
    reply = reply || item.contains("replied_to");
    voice = voice || item["content"]["type"] == "audio";
  }
  EXPECT_TRUE(reply);
  EXPECT_TRUE(voice);

  // Two different refusals: a cursor the service can't read is a bad request, while an unknown
  // pondle is not found.
  call("GET", "/pondles/p-talk/comments?cursor=nope", "", status);
  EXPECT_EQ(status, 400);
  call("GET", "/pondles/p-none/comments", "", status);
  EXPECT_EQ(status, 404);
}

TEST_F(CommentRoutesTest, PostingChecksTheCallerTheBodyAndTheThread) {
  int status = 0;
  // Covers, in turn, a missing token, no content, text and audio together, blank text, text that
  // isn't a string, a body that isn't JSON, an unknown parent, a thread that takes no comments and
  // an unknown pondle.
  const struct {
    std::string pondle, user, body;
    int status;
  } cases[] = {
      {"p-talk", "", R"({"text_content":"hi"})", 401},
      {"p-talk", "u-me", R"({})", 400},
      {"p-talk", "u-me", R"({"text_content":"hi","audio_file_id":"af-1"})", 400},
      {"p-talk", "u-me", R"({"text_content":"  \n"})", 400},
      {"p-talk", "u-me", R"({"text_content":7})", 400},
      {"p-talk", "u-me", "not json", 400},
      {"p-talk", "u-me", R"({"text_content":"hi","parent_comment_id":"c-none"})", 404},
      {"p-quiet", "u-me", R"({"text_content":"hi"})", 403},
      {"p-none", "u-me", R"({"text_content":"hi"})", 404},
  };
  for (auto const& c : cases) {
    call("POST", "/pondles/" + c.pondle + "/comments", c.user, status, c.body);
    EXPECT_EQ(status, c.status) << c.body;
  }
  // None of the refused posts may have told anybody about a new comment.
  EXPECT_TRUE(heard().empty());

  auto const parent = call("GET", "/pondles/p-talk/comments?limit=1", "", status)["data"]["items"][0];
  // Taken before the post, so the comment's own time must lie between this and a second reading
  // afterwards. That needs no guess about how long the call takes.
  auto const before = isoTime();
  auto const made = call("POST", "/pondles/p-talk/comments", "u-me", status,
                         json{{"parent_comment_id", parent["public_id"]}, {"text_content", "hi"}}.dump());
  ASSERT_EQ(status, 200);
  EXPECT_EQ(made["data"]["author"]["id"], "u-me");
  EXPECT_EQ(made["data"]["parent_comment_public_id"], parent["public_id"]);
  EXPECT_EQ(made["data"]["replied_to"]["author"], parent["author"]);
  // A new comment is dated now, so it reads "just now" rather than hours ago.
  auto const stamp = made["data"]["created_at"].get<std::string>();
  EXPECT_TRUE(before <= stamp && stamp <= isoTime()) << stamp;
  auto const newest = call("GET", "/pondles/p-talk/comments?limit=1", "", status)["data"]["items"][0];
  EXPECT_EQ(newest["public_id"], made["data"]["public_id"]);

  auto const events = heard();
  ASSERT_FALSE(events.empty());
  // Compares the whole event, so an extra or missing field fails as well.
  EXPECT_EQ(events.back().second,
            (json{{"type", "comment.new"}, {"pondle_public_id", "p-talk"}, {"comment_id", made["data"]["public_id"]}}));
}

TEST_F(CommentRoutesTest, DeletingNeedsTheAuthorThePondlesAuthorOrTheBubblesManager) {
  int status = 0;
  // The busy pondle is Ada's, in a bubble Boss manages; Eve is nobody here.
  auto const post = [&](std::string const& user) {
    return call("POST", "/pondles/p-talk/comments", user, status, R"({"text_content":"mine"})")["data"]["public_id"]
        .get<std::string>();
  };
  // The author is u-me throughout and only the one who deletes changes. u-ada may do it as the
  // pondle's author and u-boss through the bubble, though neither wrote the comment.
  const struct {
    std::string author, deleter;
    int status;
  } cases[] = {
      {"u-me", "", 401}, {"u-me", "u-eve", 403}, {"u-me", "u-me", 200}, {"u-me", "u-ada", 200}, {"u-me", "u-boss", 200},
  };
  for (auto const& c : cases) {
    std::string const id = post(c.author);
    call("DELETE", "/comments/" + id, c.deleter, status);
    EXPECT_EQ(status, c.status) << c.deleter;
    call("GET", "/comments/" + id, "", status);
    // Checks the effect as well as the answer: after a 200 the comment is gone, and after a 401 or
    // 403 it can still be read.
    EXPECT_EQ(status, c.status == 200 ? 404 : 200) << c.deleter;
  }
  EXPECT_EQ(heard().back().second["type"], "comment.delete");
  call("DELETE", "/comments/c-none", "u-me", status);
  EXPECT_EQ(status, 404);
}

TEST_F(CommentRoutesTest, ReactionsToggleAndShowInTheComment) {
  int status = 0;
  auto const id = call("GET", "/pondles/p-talk/comments?limit=1", "", status)["data"]["items"][0]["public_id"]
                      .get<std::string>();
  // Sends a reaction as u-me and leaves the status of that call in status, which the check after
  // "shrug" reads.
  auto const put = [&](std::string const& type) {
    return call("PUT", "/comments/" + id + "/reaction", "u-me", status, json{{"reaction_type", type}}.dump());
  };
  EXPECT_EQ(put("like")["data"]["action"], "added");
  auto comment = call("GET", "/comments/" + id, "u-me", status)["data"];
  EXPECT_EQ(comment["my_reaction_type_name"], "like");
  // The JSON library compares whole numbers and fractions by value, so this holds whether the
  // count is sent as 1 or 1.0.
  EXPECT_EQ(comment["reaction_counts"]["like"], 1.0);
  // The user's own reaction belongs to the one who asks: u-eve sees the same comment without that
  // field.
  EXPECT_FALSE(call("GET", "/comments/" + id, "u-eve", status)["data"].contains("my_reaction_type_name"));
  // The same PUT a second time takes the reaction back, so the call is a toggle and repeating it
  // changes the state again.
  EXPECT_EQ(put("like")["data"]["action"], "removed");
  comment = call("GET", "/comments/" + id, "u-me", status)["data"];
  EXPECT_FALSE(comment.contains("my_reaction_type_name"));
  put("shrug");
  EXPECT_EQ(status, 400);
  call("PUT", "/comments/" + id + "/reaction", "", status, R"({"reaction_type":"like"})");
  EXPECT_EQ(status, 401);
}

TEST_F(CommentRoutesTest, VoiceCommentsHaveAnAddressOnTheMediaHost) {
  int status = 0;
  auto const made = call("POST", "/pondles/p-talk/comments", "u-me", status, R"({"audio_file_id":"af-9"})")["data"];
  ASSERT_EQ(status, 200);
  EXPECT_EQ(made["content"]["type"], "audio");
  auto const audio = call("GET", "/comments/" + made["public_id"].get<std::string>() + "/audio", "u-me", status);
  EXPECT_EQ(status, 200);
  // The address is the fixture's mediaUrl with the file id put directly after it, so mediaUrl has
  // to end in a slash.
  EXPECT_EQ(audio["data"]["signedUrl"], "http://media.test/media/af-9");

  auto const text = call("POST", "/pondles/p-talk/comments", "u-me", status, R"({"text_content":"hi"})")["data"];
  // A text comment exists but has no audio, which counts as not found.
  call("GET", "/comments/" + text["public_id"].get<std::string>() + "/audio", "u-me", status);
  EXPECT_EQ(status, 404);
}

// Sets up its own server instead of using the fixture, because there the demo people are switched
// off and here they must answer.
TEST(CommentRoutesPeople, ADemoPersonAnswersTheUsersComment) {
  ApiServer api;
  World& world = api.world();
  world.identify([](std::string const& token) { return std::optional<Identity>(Identity{token, token + "@x.org"}); });
  std::mutex mutex;
  std::vector<std::pair<std::string, json>> events;
  world.publisher([&](std::string const& user, json const& event) {
    std::lock_guard lock(mutex);
    events.emplace_back(user, event);
  });
  // The answer comes some time after the post has returned, and the short delay keeps the test
  // quick.
  CommentRoutes routes(api, world, {.people = true, .mediaUrl = "", .answerDelay = 50ms});
  std::vector<std::pair<std::string, json>> filed;
  // Collects the notifications the routes hand on. The callback takes the same mutex as the
  // publisher, so one lock covers both lists.
  routes.onNotice([&](std::string const& user, json notification) {
    std::lock_guard lock(mutex);
    filed.emplace_back(user, std::move(notification));
  });

  http::Request request;
  request.method = "POST";
  request.url = api.url() + "/pondles/p-talk/comments";
  request.headers = {{"Authorization", "Bearer u-me"}, {"Content-Type", "application/json"}};
  request.body = R"({"text_content":"Lovely"})";
  request.timeout = 10s;
  auto const posted = json::parse(http::defaultClient().perform(request).body);
  std::string const mine = posted["data"]["public_id"];

  // Waits for the notice by looking every 10 ms, for at most 5 seconds. The lock is taken after
  // the sleep and dropped at the end of each round, so the callbacks can get in between.
  auto const deadline = std::chrono::steady_clock::now() + 5s;
  bool notified = false;
  while (!notified && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
    std::lock_guard lock(mutex);
    notified = !filed.empty();
  }
  ASSERT_TRUE(notified);
  std::lock_guard lock(mutex);
  // The answer is filed as the user's notification about the reply itself.
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0].first, "u-me");
  json const& notice = filed[0].second;
  EXPECT_EQ(notice["type"], "comment_reply");
  EXPECT_EQ(notice["target"]["type"], "comment");
  // The notice carries the reply, and the reply names the user's comment as its parent. This ties
  // the notice to the comment posted above.
  EXPECT_EQ(notice["target_entities"]["comment"]["parent_comment_public_id"], mine);
  EXPECT_EQ(notice["target_entities"]["pondle"]["public_id"], "p-talk");
  int news = 0;
  // By the time the notice is filed, both comment.new events must already have been published.
  for (auto const& [user, event] : events) news += event["type"] == "comment.new" ? 1 : 0;
  EXPECT_EQ(news, 2);  // the user's comment and the answer

  http::Request get;
  get.method = "GET";
  get.url = api.url() + "/pondles/p-talk/comments?limit=1";
  get.timeout = 10s;
  // Reads the thread back over HTTP: the newest comment must be the answer, written by u-sam under
  // the user's comment, with the same id that the notice points to.
  auto const newest = json::parse(http::defaultClient().perform(get).body)["data"]["items"][0];
  EXPECT_EQ(newest["author"]["id"], "u-sam");
  EXPECT_EQ(newest["parent_comment_public_id"], mine);
  EXPECT_EQ(notice["target"]["id"], newest["public_id"]);
}

}  // namespace
}  // namespace talvoro::localservice
