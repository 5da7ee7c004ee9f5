/*
 * Sends typed endpoint calls through an ApiClient to an in-process server and checks both
 * outcomes: a decoded record, and a parse error that names the bad member and the endpoint.
 * Replies come back through the UI queue, so the test has to drain that queue before it can look
 * at a result. The second test needs no server, since it inspects the request a builder returns.
 */
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "sdk/models/FollowCountsResponse.h"
#include "sdk/models/FollowUserRequest.h"
#include "tests/support/fake_session.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/api_server.h"

namespace talvoro::api {
namespace {

using namespace sdk::models;
using localservice::Reply;

TEST(ApiRecords, TypedCallsReadRealRecordsAndReportTheirFaults) {
  localservice::ApiServer server;
  testing::FakeSession session{auth::AuthState::signedOut, std::nullopt};
  testing::UiQueue ui;
  Executor executor(ui.poster(), 3);
  ApiClient client(executor, session, ApiConfig{server.url(), "k", "desktop/0.4.10 (linux)"});
  // Makes the asynchronous call read like a plain one: the callback fills got by reference, and
  // draining the queue runs that callback before the lambda returns.
  auto fetch = [&](std::string const& id) {
    std::optional<Result<FollowCountsResponse>> got;
    client.call(sdk::endpoints::followCounts(sdk::UserId{id}), CancelToken(), [&](auto r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
    return *got;
  };

  auto const counts = fetch("u-ann");
  ASSERT_TRUE(counts.ok()) << counts.error().message;
  EXPECT_EQ(counts.value().data.follower_count, 2);
  EXPECT_TRUE(counts.value().success);

  // The count arrives as the text "2" under a 200 status, so only decoding can fail.
  server.script("GET", "/follows/counts/odd", Reply::json(200, R"({"success":true,"data":{"follower_count":"2"}})"));
  auto const odd = fetch("odd");
  ASSERT_FALSE(odd.ok());
  // The server answered 200, yet a body that does not decode is reported with status 0.
  EXPECT_EQ(odd.error().status, 0);
  EXPECT_EQ(odd.error().code, "parse");
  // The reader's own words: which member, what was expected, what came;
  // never the JSON library's "[json.exception.type_error.302] ...".
  EXPECT_EQ(odd.error().message, "follower_count: expected a number, got text");
  // The detail names the endpoint whose answer did not fit.
  EXPECT_EQ(odd.error().detail, "GET /follows/counts/{id}");
}

TEST(ApiRecords, BuildersWriteBodyRecordsWithOnlyTheirSetMembers) {
  // An unset member is left out entirely, so the default request gives {} and not null.
  EXPECT_EQ(sdk::endpoints::Profiles::followUser(sdk::UserId{"u 1"}, FollowUserRequest{}).body, nlohmann::json::object());
  auto const request = sdk::endpoints::Profiles::followUser(sdk::UserId{"u 1"}, FollowUserRequest{true});
  EXPECT_EQ(request.target(), "/profiles/u%201/follow");
  EXPECT_EQ(request.body, (nlohmann::json{{"notify_new_pondles", true}}));
}

}  // namespace
}  // namespace talvoro::api
