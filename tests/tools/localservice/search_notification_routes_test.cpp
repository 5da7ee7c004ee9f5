/*
 * Drives the local service's search, notification and follow-request routes over HTTP as a
 * signed-in user. The fixture starts a service with people enabled and signs in, and its helpers
 * send that token with each request unless a test passes another. Reads go through a helper that
 * checks the status and hands back parsed JSON, while writes are judged by status alone and then
 * confirmed by reading the list again. The last test bypasses HTTP to add a notification directly,
 * then compares what the route lists with what the publisher hook was told.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <set>

#include "platform/http/http.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// An empty bearer leaves the Authorization header out altogether, which is how a signed-out
// request is made.
http::Response send(std::string url, std::string method, std::string bearer = {}) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  if (!bearer.empty()) request.headers.add("Authorization", "Bearer " + bearer);
  request.timeout = 10s;
  return http::defaultClient().perform(request);
}

// A refused sign-in is recorded as a failure but does not stop the test, because a function that
// returns a value cannot use ASSERT. The caller then goes on with an empty token.
std::string signIn(LocalService& service, std::string const& email) {
  std::string token = testing::signInByCode(service, email);
  EXPECT_FALSE(token.empty()) << email;
  return token;
}

class RoutesTest : public ::testing::Test {
 protected:
  RoutesTest() : service(LocalService::Options{.people = true}) { token = signIn(service, "dee@example.com"); }

  // Parsing runs with exceptions off, so a body that is not JSON becomes a discarded value instead
  // of throwing. The status check has by then reported the body.
  json get(std::string const& target, int status = 200) {
    auto const r = send(service.api.url() + target, "GET", token);
    EXPECT_EQ(r.status, status) << target << ": " << r.body;
    return json::parse(r.body, nullptr, false);
  }
  int call(std::string const& method, std::string const& target, std::string const& bearer) {
    return send(service.api.url() + target, method, bearer).status;
  }
  int call(std::string const& method, std::string const& target) { return call(method, target, token); }

  // The signed-in user's id, as the API knows them.
  std::string user() {
    // Resolves the token by handing the world a request built in memory, so no HTTP call is made.
    // An unknown token yields an empty id.
    RecordedRequest request;
    request.headers.emplace_back("Authorization", "Bearer " + token);
    return service.world().caller(request).value_or("");
  }

  LocalService service;
  std::string token;
};

TEST_F(RoutesTest, SearchPagesEveryKindByOffsetWithTheCountOfAllHits) {
  for (auto const* kind : {"pondles", "profiles", "bubbles"}) {
    SCOPED_TRACE(kind);
    std::string const base = std::string("/search/") + kind + "?q=A&limit=25";
    auto const first = get(base + "&offset=0")["data"];
    std::int64_t const hits = first["pagination"]["total_hits"];
    // More hits than one page holds are needed here, or the full first page and the walk below
    // would prove nothing.
    EXPECT_GT(hits, 25);  // one letter finds more than a page
    EXPECT_EQ(first["items"].size(), 25u);
    EXPECT_EQ(first["pagination"]["offset"], 0);
    // Walking the pages by offset reaches every hit once.
    std::set<std::string> ids;
    // Profiles are told apart by "id", the other two kinds by "public_id".
    char const* key = std::string(kind) == "profiles" ? "id" : "public_id";
    for (std::int64_t offset = 0; offset < hits; offset += 25) {
      auto const page = get(base + "&offset=" + std::to_string(offset))["data"];
      // The last page may be short: with 60 hits the offsets 0, 25 and 50 must give 25, 25 and 10
      // items.
      EXPECT_EQ(page["items"].size(), static_cast<std::size_t>(std::min<std::int64_t>(25, hits - offset)));
      for (auto const& item : page["items"]) ids.insert(item[key].get<std::string>());
    }
    // The set drops repeated ids, so an overlap between pages leaves fewer ids than hits even when
    // each page had the right size.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(hits)) << "pages overlap or skip";
    // An offset just past the last hit is a valid request with an empty page, not an error.
    EXPECT_EQ(get(base + "&offset=" + std::to_string(hits))["data"]["items"].size(), 0u);
  }
  // An empty query matches nobody; it does not list everyone.
  auto const none = get("/search/profiles?q=&limit=25")["data"];
  EXPECT_EQ(none["items"].size(), 0u);
  EXPECT_EQ(none["pagination"]["total_hits"], 0);
  auto const one = get("/search/profiles?q=wanda_24&limit=25")["data"];
  ASSERT_EQ(one["items"].size(), 1u);
  EXPECT_EQ(one["items"][0]["full_name"], "Wanda Search");
  for (auto const* bad : {"limit=0", "limit=51", "offset=-1", "limit=x"})
    get(std::string("/search/pondles?q=a&") + bad, 400);
}

TEST_F(RoutesTest, NotificationsPageWithCountsAndFollowTheUsersOwnActions) {
  auto page = get("/notifications?limit=30&offset=0")["data"];
  std::int64_t const total = page["total"];
  std::int64_t const unread = page["unread_count"];
  EXPECT_GT(total, 30);
  EXPECT_EQ(page["items"].size(), 30u);
  std::set<std::string> types;
  for (auto const& n : page["items"]) types.insert(n["target"]["type"].get<std::string>());
  EXPECT_EQ(types, (std::set<std::string>{"pondle", "comment", "profile", "bubble", "hangout"}));
  // This holds for totals from 31 to 60, since the second page is also capped at 30.
  EXPECT_EQ(get("/notifications?limit=30&offset=30")["data"]["items"].size(), static_cast<std::size_t>(total - 30));

  std::string unreadId;
  // Unread is marked by the absence of "read_at". The loop keeps the last such item on the page.
  for (auto const& n : page["items"])
    if (!n.contains("read_at")) unreadId = n["id"];
  ASSERT_FALSE(unreadId.empty());
  EXPECT_EQ(call("POST", "/notifications/" + unreadId + "/read"), 200);
  EXPECT_EQ(call("POST", "/notifications/" + unreadId + "/read"), 200);  // again: nothing changes
  // Two read calls lower the count by one, so marking as read must be idempotent.
  EXPECT_EQ(get("/notifications?limit=30")["data"]["unread_count"], unread - 1);
  EXPECT_EQ(call("DELETE", "/notifications/" + unreadId), 200);
  EXPECT_EQ(call("DELETE", "/notifications/" + unreadId), 404);
  EXPECT_EQ(call("POST", "/notifications/nope/read"), 404);
  EXPECT_EQ(get("/notifications?limit=30")["data"]["total"], total - 1);
  EXPECT_EQ(call("POST", "/notifications/read-all"), 200);
  EXPECT_EQ(get("/notifications?limit=30")["data"]["unread_count"], 0);

  // Another user's notification is not theirs to read or delete.
  auto const other = signIn(service, "eve@example.com");
  EXPECT_EQ(call("DELETE", "/notifications/" + page["items"][1]["id"].get<std::string>(), other), 404);
  // The explicit empty bearer picks the overload that does not fall back to the fixture's token.
  EXPECT_EQ(call("GET", "/notifications", ""), 401);
}

// The follow request a new user is told about waits for their answer.
TEST_F(RoutesTest, TheDemoFollowRequestCanBeAnswered) {
  std::string requester;
  // The document is kept in a named variable because the loop walks references into it; a
  // temporary could be gone before the loop body runs.
  auto const page = get("/notifications?limit=30");
  for (auto const& n : page["data"]["items"])
    if (n["type"] == "follow_request_received") requester = n["target"]["id"];
  ASSERT_FALSE(requester.empty());
  EXPECT_EQ(call("POST", "/follows/requests/" + requester + "/accept"), 200);
}

TEST_F(RoutesTest, ANewNotificationComesFirstAndIsAnnouncedOnTheUsersChannel) {
  // The local variable hides the method of the same name, so the call needs this->.
  auto const user = this->user();
  // The demo people talk in their conversations meanwhile, and on after this
  // test: only notices count here, and the hook owns what it collects.
  auto const events = std::make_shared<std::vector<json>>();
  service.world().publisher([user, events](std::string const& to, json const& event) {
    if (!event.is_object() || event.value("type", "") != "notification.new") return;
    EXPECT_EQ(to, user);
    events->push_back(event);
  });
  // The notification is given no id; the check below expects the service to have assigned one.
  service.notifications.add(user, {{"type", "new_follower"},
                                   {"actors", json::array()},
                                   {"target", {{"type", "profile"}, {"id", "n-sam"}}},
                                   {"target_entities", json::object()},
                                   {"updated_at", "2026-12-17T09:30:00Z"}});
  auto const first = get("/notifications?limit=1")["data"]["items"][0];
  EXPECT_EQ(first["type"], "new_follower");
  EXPECT_FALSE(first["id"].get<std::string>().empty());
  ASSERT_EQ(events->size(), 1u);
  // Whole objects are compared, so an extra field in the event would fail as well as a missing
  // one.
  EXPECT_EQ((*events)[0], (json{{"type", "notification.new"}, {"notification_type", "new_follower"}, {"delta", 1}}));
}

}  // namespace
}  // namespace talvoro::localservice
