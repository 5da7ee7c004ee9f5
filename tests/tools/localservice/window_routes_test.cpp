/*
 * Checks the summary and game list routes of an API server that runs alone, without a sign-in.
 * Each test starts its own server, fetches a target through one helper, and compares the status
 * and the fields under "data".
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_window.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;

// Returns the body and writes the status through the reference, overwriting what an earlier call
// left there. A body that is not JSON comes back as a discarded value.
nlohmann::json get(ApiServer const& server, std::string const& target, int& status) {
  http::Request request;
  request.method = "GET";
  request.url = server.url() + target;
  request.timeout = 10s;
  auto const response = http::defaultClient().perform(request);
  status = response.status;
  return nlohmann::json::parse(response.body, nullptr, false);
}

TEST(LocalWindowRoutes, SummaryAnswersTheCountsSetLast) {
  ApiServer server;
  int status = 0;
  auto answer = get(server, "/summary", status);
  EXPECT_EQ(status, 200);
  // Before any counts are set the route still answers, with zero.
  EXPECT_EQ(answer["data"]["unread_notifications"], 0);

  // Designated initializers must follow the order in which the struct declares its fields. The new
  // counts show on the next request, without a restart.
  server.setSummary({.activeHangouts = 2, .unreadNotifications = 5, .unreadMessages = 2,
                     .pendingGroupInvitations = 1, .pendingFollowRequests = 4});
  answer = get(server, "/summary", status);
  EXPECT_EQ(answer["data"]["active_hangouts"], 2);
  EXPECT_EQ(answer["data"]["unread_notifications"], 5);
  EXPECT_EQ(answer["data"]["unread_messages"], 2);
  EXPECT_EQ(answer["data"]["pending_group_invitations"], 1);
  EXPECT_EQ(answer["data"]["pending_follow_requests"], 4);
}

TEST(LocalWindowRoutes, GameListNeedsTheRendererFlag) {
  ApiServer server;
  int status = 0;
  // The same path answers 200 with the query parameter and 400 without it, so the refusal comes
  // from the missing flag and not from an unknown route.
  auto const games = get(server, "/games?renderer=1", status);
  EXPECT_EQ(status, 200);
  EXPECT_EQ(games["data"]["games"][0]["key"], "chess");
  EXPECT_EQ(games["data"]["games"][0]["name"], "Chess");
  get(server, "/games", status);
  EXPECT_EQ(status, 400);
}

}  // namespace
}  // namespace talvoro::localservice
