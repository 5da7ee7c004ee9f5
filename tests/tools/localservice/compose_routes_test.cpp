// The compose window's part of the local API: places to post, the plan's
// limits and cool-down, imports against the plan, and publishing into the
// shared records.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>

#include "platform/http/http.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/routes_compose.h"
#include "tools/localservice/storage_server.h"
#include "tools/localservice/upload_routes.h"
#include "tools/localservice/world.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Runs the compose routes on a real local HTTP server with the outside inputs pinned: tokens that
// are user ids, a clock the test moves by hand and a log of published events. GoogleTest builds a
// new fixture, and so a new server and world, for each test.
class ComposeRoutesTest : public ::testing::Test {
 protected:
  explicit ComposeRoutesTest(std::int64_t importsPerDay = 3) {
    // A token is its user's id.
    api.world().identify([](std::string const& token) { return std::optional<Identity>(Identity{token, token + "@x.test"}); });
    api.world().publisher([this](std::string const& user, json const& event) {
      std::lock_guard lock(eventsMutex);
      events.emplace_back(user, event);
    });
    ComposeOptions options;
    options.coolDown = 20s;
    options.now = [this] { return now.load(); };
    options.importsPerDay = importsPerDay;
    bubbles = addBubbleRoutes(api, api.world());
    bubbles->seedNewUsers(false);
    addComposeRoutes(api, api.world(), uploads, bubbles, options);
  }

  // Sends a real request and waits up to 10 seconds. An empty user leaves out the Authorization
  // header altogether, which is how the 401 cases are made.
  http::Response send(std::string const& method, std::string const& path, std::string const& user,
                      std::optional<json> body = std::nullopt) {
    http::Request request;
    request.method = method;
    request.url = api.url() + path;
    if (body) request.body = body->dump();
    request.headers = {{"Content-Type", "application/json"}};
    if (!user.empty()) request.headers.add("Authorization", "Bearer " + user);
    request.timeout = 10s;
    return http::defaultClient().perform(request);
  }
  // Returns a copy of the answer's data member, so it outlives the parsed document. An answer
  // without data gives null, and one that isn't JSON makes parse throw, which fails the test.
  json data(http::Response const& r) { return json::parse(r.body)["data"]; }

  ApiServer api;
  std::shared_ptr<BubbleRoutes> bubbles;
  StorageServer storage;
  UploadRoutes uploads{api, storage};
  // In seconds. Atomic because the routes may read it on a server thread while a test moves it.
  std::atomic<std::int64_t> now{1'700'000'000};
  std::mutex eventsMutex;
  std::vector<std::pair<std::string, json>> events;
};

TEST_F(ComposeRoutesTest, PlacesAudienceAndPlan) {
  auto const zones = send("GET", "/zones?limit=100", "u-1");
  ASSERT_EQ(zones.status, 200) << zones.body;
  std::vector<std::pair<std::string, bool>> seen;
  // Copied into a variable first: looping straight over the expression could leave the range
  // pointing into a destroyed temporary.
  auto const list = data(zones)["zones"];
  // A zone that doesn't say can_post counts as open. The comparison below also fixes the order of
  // the zones.
  for (auto const& z : list) seen.emplace_back(z["slug"], z.value("can_post", true));
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"pondles", true}, {"music", true}, {"announcements", false}}));

  auto const mine = data(send("GET", "/bubbles/mine", "u-1"))["items"];
  ASSERT_EQ(mine.size(), 3u);
  EXPECT_EQ(mine[0]["my_role"], "owner");
  EXPECT_EQ(mine[1]["my_role"], "member");
  EXPECT_FALSE(mine[2].contains("my_role"));

  EXPECT_EQ(data(send("GET", "/subscriptions/me", "u-1"))["url_imports_per_day"], 3);
  auto const summary = data(send("GET", "/summary", "u-1"));
  // Compares the whole limits object: a user who hasn't published has no recording_cooldown_until
  // key, and one import already counts as used before the user has made any.
  EXPECT_EQ(summary["limits"], (json{{"imports_used_today", 1}}));

  for (auto const* path : {"/bubbles/mine", "/subscriptions/me"}) {
    EXPECT_EQ(send("GET", path, "").status, 401) << path;
  }
}

TEST_F(ComposeRoutesTest, PublishingAddsThePondleFirstAnnouncesItAndStartsTheCoolDown) {
  // The two events expected below depend on this request: u-1 and u-2 are the only users this test
  // brings in, and u-2 does nothing else.
  send("GET", "/bubbles/mine", "u-2");  // another user who hears of it
  json const zoneBody{{"audio_file_id", "af-1"}, {"title", "Morning"}, {"status", "published"},
                      {"visibility", "followers"}, {"zone_slug", "pondles"}, {"is_ai", false}, {"is_explicit", false}};
  auto const made = send("POST", "/pondles", "u-1", zoneBody);
  ASSERT_EQ(made.status, 201) << made.body;
  auto const pondle = data(made);
  EXPECT_EQ(pondle["zone"]["slug"], "pondles");
  EXPECT_EQ(pondle["visibility"], "followers");
  EXPECT_EQ(pondle["author"]["id"], "u-1");
  {
    // The guard ends with its block, before the next request: a handler waiting for this mutex
    // could not answer while the test held it.
    std::lock_guard lock(api.world().mutex);
    EXPECT_EQ(api.world().pondles.at(0)["public_id"], pondle["public_id"]);
  }
  {
    std::lock_guard lock(eventsMutex);
    // Checked without waiting, so both events have to be recorded before the 201 reaches the
    // client.
    ASSERT_EQ(events.size(), 2u);
    for (auto const& [user, event] : events) {
      EXPECT_EQ(event["type"], "pondle.new");
      EXPECT_EQ(event["pondle_public_id"], pondle["public_id"]);
      EXPECT_EQ(event["author_id"], "u-1");
    }
  }

  // Inside the cool-down: refused, and the summary carries its end.
  auto const again = send("POST", "/pondles", "u-1", zoneBody);
  EXPECT_EQ(again.status, 429);
  // The clock stands still between the requests, so the end is exact: 1'700'000'000 + 20 =
  // 1'700'000'020.
  EXPECT_EQ(data(send("GET", "/summary", "u-1"))["limits"]["recording_cooldown_until"], now.load() + 20);
  // Lands exactly on the end of the cool-down, which already counts as over: the summary drops the
  // key and the publish below gets its 201.
  now += 20;
  EXPECT_FALSE(data(send("GET", "/summary", "u-1"))["limits"].contains("recording_cooldown_until"));

  json bubbleBody{{"audio_file_id", "af-2"}, {"title", "Stitches"}, {"status", "published"},
                  {"bubble_id", "b-knitting"}, {"is_ai", false}, {"is_explicit", false}};
  auto const inBubble = send("POST", "/pondles", "u-1", bubbleBody);
  ASSERT_EQ(inBubble.status, 201) << inBubble.body;
  EXPECT_EQ(data(inBubble)["bubble"]["public_id"], "b-knitting");
}

TEST_F(ComposeRoutesTest, PublishRefusals) {
  // Complete and acceptable as it stands, so a row below is refused for the one thing it changes.
  json const good{{"audio_file_id", "af-1"}, {"title", "Hi"}, {"status", "published"},
                  {"visibility", "public"}, {"zone_slug", "music"}};
  // One refusal: who asks, what changes in the body, and the status expected. The rows with a
  // caller share u-3, so a refusal must not start a cool-down, or later rows would get 429 instead
  // of their own status.
  struct Case {
    char const* name;
    std::string user;
    std::function<void(json&)> change;
    int status;
  } const cases[] = {
      {"no caller", "", [](json&) {}, 401},
      {"no audio", "u-3", [](json& b) { b.erase("audio_file_id"); }, 400},
      {"blank title", "u-3", [](json& b) { b["title"] = " \t"; }, 400},
      {"title too long", "u-3", [](json& b) { b["title"] = std::string(201, 'a'); }, 400},
      {"both places", "u-3", [](json& b) { b["bubble_id"] = "b-knitting"; }, 400},
      {"zone closed to posts", "u-3", [](json& b) { b["zone_slug"] = "announcements"; }, 403},
      {"no such zone", "u-3", [](json& b) { b["zone_slug"] = "nowhere"; }, 403},
      {"unknown audience", "u-3", [](json& b) { b["visibility"] = "Friends"; }, 400},
      {"bubble without a role", "u-3", [](json& b) {
         // Without this the body would name two places, which is a 400 of its own, and the missing
         // role would not be what is tested.
         b.erase("zone_slug");
         b["bubble_id"] = "b-books";
       }, 403},
      {"not json", "u-3", [](json& b) { b = "text"; }, 400},
  };
  std::size_t before = 0;
  {
    std::lock_guard lock(api.world().mutex);
    before = api.world().pondles.size();
  }
  for (auto const& c : cases) {
    json body = good;
    // Works on a copy, so rows don't affect one another. The last row replaces the object with a
    // JSON string: what is sent is "text" in quotes, valid JSON but not an object.
    c.change(body);
    EXPECT_EQ(send("POST", "/pondles", c.user, body).status, c.status) << c.name;
  }
  std::lock_guard lock(api.world().mutex);
  EXPECT_EQ(api.world().pondles.size(), before);
}

TEST_F(ComposeRoutesTest, ImportsCountAgainstThePlan) {
  json const link{{"url", "https://video.example/1"}, {"rights_acknowledged", true}};
  // One import counts as used from the start, so these two bring the user to 1 + 2 = 3 of 3, and
  // the next is refused with 429.
  EXPECT_EQ(send("POST", "/uploads/audio/from-url", "u-4", link).status, 200);
  EXPECT_EQ(send("POST", "/uploads/audio/from-url", "u-4", link).status, 200);
  EXPECT_EQ(data(send("GET", "/summary", "u-4"))["limits"]["imports_used_today"], 3);
  EXPECT_EQ(send("POST", "/uploads/audio/from-url", "u-4", link).status, 429);
}

class NoImportsTest : public ComposeRoutesTest {
 protected:
  NoImportsTest() : ComposeRoutesTest(0) {}
};

TEST_F(NoImportsTest, APlanWithoutImportsRefusesThem) {
  auto const r = send("POST", "/uploads/audio/from-url", "u-5",
                      json{{"url", "https://video.example/1"}, {"rights_acknowledged", true}});
  // 403 and not 429: with an allowance of 0, a bare comparison of used against allowed would
  // report a used-up day, so a plan without imports has to be told apart from that.
  EXPECT_EQ(r.status, 403);
  EXPECT_EQ(json::parse(r.body)["error"]["message"], "Importing from links isn't part of your plan.");
}

// The whole service in people mode, as the run command starts it: a new user
// meets every request of the compose window answered, finds a published
// pondle first in Latest and among their own, and hears the cool-down.
TEST(ComposePeopleMode, ANewUserComposesPublishesAndMeetsTheCoolDown) {
  LocalService::Options options;
  options.people = true;
  LocalService service(options);
  auto send = [&](std::string const& method, std::string const& url, std::string const& bearer,
                  std::optional<json> body = std::nullopt) {
    http::Request request;
    request.method = method;
    request.url = url;
    if (body) request.body = body->dump();
    request.headers = {{"Content-Type", "application/json"}};
    if (!bearer.empty()) request.headers.add("Authorization", "Bearer " + bearer);
    request.timeout = 10s;
    return http::defaultClient().perform(request);
  };
  auto const signedIn = send("POST", service.auth.url() + "/auth/v1/verify", "",
                             json{{"type", "email"}, {"email", "new@example.com"}, {"token", kPeopleSignInCode}});
  // A missing access_token becomes an empty string, so the check below stops the test and shows
  // the answer.
  auto const token = json::parse(signedIn.body).value("access_token", "");
  ASSERT_FALSE(token.empty()) << signedIn.body;
  auto const api = service.api.url();
  auto get = [&](std::string const& path) { return send("GET", api + path, token); };

  for (auto const* path : {"/zones?limit=100", "/bubbles/mine", "/settings", "/summary", "/subscriptions/me"}) {
    EXPECT_EQ(get(path).status, 200) << path;
  }
  EXPECT_EQ(json::parse(get("/settings").body)["data"][0]["value"], "followers");
  EXPECT_EQ(json::parse(get("/subscriptions/me").body)["data"]["url_imports_per_day"], 3);
  EXPECT_EQ(json::parse(get("/summary").body)["data"]["limits"]["imports_used_today"], 1);

  auto const imported = send("POST", api + "/uploads/audio/from-url", token,
                             json{{"url", "https://video.example/1"}, {"rights_acknowledged", true}});
  ASSERT_EQ(imported.status, 200) << imported.body;
  auto const audio = json::parse(imported.body)["data"]["audioFileId"].get<std::string>();

  json const body{{"audio_file_id", audio}, {"title", "First steps"}, {"status", "published"},
                  {"visibility", "public"},  {"zone_slug", "pondles"}, {"is_ai", false}, {"is_explicit", false}};
  auto const made = send("POST", api + "/pondles", token, body);
  ASSERT_EQ(made.status, 201) << made.body;
  auto const pondle = json::parse(made.body)["data"];
  auto const id = pondle["public_id"].get<std::string>();
  // The user's own id, needed for the profile path, is read from the pondle's author; sign-in was
  // read for the token alone.
  auto const me = pondle["author"]["id"].get<std::string>();

  auto const latest = json::parse(get("/feeds/all").body)["data"]["items"];
  ASSERT_FALSE(latest.empty());
  EXPECT_EQ(latest[0]["public_id"], id);
  auto const mine = json::parse(get("/profiles/" + me + "/pondles").body)["data"]["items"];
  ASSERT_FALSE(mine.empty());
  EXPECT_EQ(mine[0]["public_id"], id);
  EXPECT_EQ(get("/pondles/" + id).status, 200);

  // People mode's cool-down: the next publish is refused and the summary says until when.
  EXPECT_EQ(send("POST", api + "/pondles", token, body).status, 429);
  // No clock is set here, so the test checks that the end is present and not its value.
  EXPECT_TRUE(json::parse(get("/summary").body)["data"]["limits"].contains("recording_cooldown_until"));
}

}  // namespace
}  // namespace talvoro::localservice
