// The local service's people routes as the program meets them: follows with
// approval, blocks that end follows, paged lists, requests answered, pins,
// the own photo's review and upload setting, and profile edits.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

#include "platform/http/http.h"
#include "tests/tools/localservice/api_call.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using Answer = testing::ApiAnswer;

// Tests act as one signed-in user, Dee: `me` is her bearer token and `meId` her profile id. The
// other people, such as `u-ann` and `u-cy`, come with the service's demo data.
class ProfileRoutesTest : public ::testing::Test {
 protected:
  ProfileRoutesTest() : service(LocalService::Options{.people = true}) {
    me = signIn("dee@example.com");
    auto const answer = call("GET", "/profiles/me");
    meId = answer.body.value("data", json::object()).value("id", "");
    // A fatal ASSERT cannot be used in a constructor, so an empty id is recorded as a failure and
    // the test body still runs.
    EXPECT_FALSE(meId.empty()) << answer.status << " " << answer.body.dump();
  }

  std::string signIn(std::string const& email) { return testing::signInByCode(service, email); }

  // A null `bearer` means the fixture's own token. It is a pointer because a default argument
  // cannot name the member `me`.
  Answer call(std::string method, std::string const& target, std::optional<std::string> body = std::nullopt,
              std::string contentType = "application/json", std::string const* bearer = nullptr) {
    return testing::sendRaw(service, std::move(method), target, std::move(body), bearer != nullptr ? *bearer : me,
                            contentType);
  }

  LocalService service;
  std::string me;
  std::string meId;
};

TEST_F(ProfileRoutesTest, FollowsWaitForApprovalAndBlocksEndThemBothWays) {
  // Cy asks for approval: the follow is pending until Cy answers.
  auto follow = call("POST", "/profiles/u-cy/follow", "{}");
  ASSERT_EQ(follow.status, 200);
  EXPECT_EQ(follow.body["data"]["follow_status"], "pending");
  auto relation = call("GET", "/profiles/u-cy/relationship").body["data"];
  EXPECT_EQ(relation["follow_status"], "pending");
  // A pending request is not yet a follow, so a client has to read `follow_status` to tell it from
  // no request at all.
  EXPECT_EQ(relation["is_following"], false);
  EXPECT_EQ(relation["require_follow_approval"], true);

  // Bo does not: following at once; counts follow.
  EXPECT_EQ(call("POST", "/profiles/u-bo/follow", "{}").body["data"]["follow_status"], "following");
  auto counts = call("GET", "/follows/counts/" + meId).body["data"];
  // Bo is the one counted; the request still pending with Cy is left out.
  EXPECT_EQ(counts["following_count"], 1);
  EXPECT_EQ(counts["follower_count"], 2);  // Ann and the demo's Sam follow every new user

  // Ann follows the user; blocking her ends both follows.
  ASSERT_EQ(call("POST", "/profiles/u-ann/follow", "{}").status, 200);
  // Checked before the block, so that the false values further down can be put down to the block.
  EXPECT_EQ(call("GET", "/profiles/u-ann/relationship").body["data"]["is_followed_by"], true);
  ASSERT_EQ(call("POST", "/profiles/u-ann/block").status, 200);
  relation = call("GET", "/profiles/u-ann/relationship").body["data"];
  EXPECT_EQ(relation["is_blocked"], true);
  EXPECT_EQ(relation["is_followed_by"], false);
  EXPECT_EQ(relation["is_following"], false);
  EXPECT_EQ(relation["can_message"], false);
  // While the block stands the blocker cannot follow either. It has to be lifted first, which the
  // DELETE below does.
  EXPECT_EQ(call("POST", "/profiles/u-ann/follow", "{}").status, 403);
  ASSERT_EQ(call("DELETE", "/profiles/u-ann/block").status, 200);
  EXPECT_EQ(call("GET", "/profiles/u-ann/relationship").body["data"]["is_blocked"], false);

  // Unfollowing withdraws the pending request too.
  ASSERT_EQ(call("DELETE", "/profiles/u-cy/follow").status, 200);
  // The same DELETE that ends a follow takes back a request, and the status returns to `none`.
  EXPECT_EQ(call("GET", "/profiles/u-cy/relationship").body["data"]["follow_status"], "none");
}

TEST_F(ProfileRoutesTest, ListsPageByOffsetWithTheViewersStatus) {
  // Follows one of Ann's 30 followers, so that exactly one entry over both pages should carry
  // `is_following`.
  ASSERT_EQ(call("POST", "/profiles/u-fan-3/follow", "{}").status, 200);
  auto first = call("GET", "/profiles/u-ann/followers?limit=25&offset=0").body["data"];
  EXPECT_EQ(first["total"], 30);
  ASSERT_EQ(first["items"].size(), 25u);
  auto second = call("GET", "/profiles/u-ann/followers?limit=25&offset=25").body["data"];
  // 30 followers less the 25 skipped by the offset leave 5 for the second page.
  ASSERT_EQ(second["items"].size(), 5u);
  int following = 0;
  for (auto const& page : {first, second})
    for (auto const& item : page["items"]) {
      EXPECT_TRUE(item.contains("created_at"));
      if (item["is_following"] == true) ++following;
    }
  EXPECT_EQ(following, 1);

  // Over 25 requests wait for the user; answering one brings a new asker and an event.
  auto requests = call("GET", "/follows/requests?limit=25&offset=0").body["data"];
  EXPECT_EQ(requests["total"], 30);
  std::string const asker = requests["items"][0]["id"];
  EXPECT_TRUE(requests["items"][0].contains("requested_at"));
  ASSERT_EQ(call("POST", "/follows/requests/" + asker + "/accept").status, 200);
  EXPECT_EQ(call("GET", "/profiles/" + asker + "/relationship").body["data"]["is_followed_by"], true);
  // The first accept used the request up, so answering it again finds nothing.
  EXPECT_EQ(call("POST", "/follows/requests/" + asker + "/accept").status, 404);
  // 30 requests, less the one accepted, plus the new asker, make 30 again.
  EXPECT_EQ(call("GET", "/follows/requests?limit=25&offset=0").body["data"]["total"], 30);
}

TEST_F(ProfileRoutesTest, PinsBeyondThePlanAreHiddenAndOnlyTheOwnerUnpins) {
  auto pins = call("GET", "/profiles/u-ann/pins").body["data"];
  EXPECT_EQ(pins["is_owner"], false);
  EXPECT_EQ(pins["max_pins"], 1);
  // Guards the two indexes below. With `max_pins` at 1, the pin at index 0 is shown, while the one
  // at index 1 stays in the list and is marked hidden.
  ASSERT_GE(pins["items"].size(), 2u);
  EXPECT_EQ(pins["items"][0]["is_hidden"], false);
  EXPECT_EQ(pins["items"][1]["is_hidden"], true);
  std::string const first = pins["items"][0]["public_id"];
  EXPECT_EQ(call("DELETE", "/pondles/" + first + "/pin").status, 404);  // not the user's pin
}

TEST_F(ProfileRoutesTest, OwnPhotoWaitsForReviewAndEditsCheckTheUserName) {
  auto photos = call("GET", "/profiles/me/avatar").body["data"];
  EXPECT_EQ(photos["upload_status"], "open");
  // Before an upload the key is absent, not null.
  EXPECT_FALSE(photos.contains("current"));
  // These are the eight bytes that open a PNG file, with no image after them. The upload is still
  // accepted, so this test needs no real picture.
  auto put = call("PUT", "/profiles/me/avatar", std::string("\x89PNG\r\n\x1a\n", 8), "image/png");
  ASSERT_EQ(put.status, 200);
  EXPECT_EQ(put.body["data"]["status"], "pending");
  EXPECT_EQ(call("PATCH", "/profiles/me/avatar", R"({"description":"A dog"})").body["data"]["description"], "A dog");
  photos = call("GET", "/profiles/me/avatar").body["data"];
  EXPECT_EQ(photos["pending"]["description"], "A dog");
  // The refused empty upload leaves the pending photo in place: the DELETE that follows still
  // finds one, and the second DELETE does not.
  EXPECT_EQ(call("PUT", "/profiles/me/avatar", "", "image/png").status, 400);
  ASSERT_EQ(call("DELETE", "/profiles/me/avatar").status, 200);
  EXPECT_EQ(call("DELETE", "/profiles/me/avatar").status, 404);

  auto taken = call("PATCH", "/profiles/me", R"({"username":"bo"})");
  EXPECT_EQ(taken.status, 422);
  EXPECT_EQ(taken.body["error"]["code"], "VALIDATION_ERROR");
  // The error names the field at fault, so a form can show the message beside the user name.
  EXPECT_TRUE(taken.body["error"]["details"]["fieldErrors"].contains("username"));
  auto saved = call("PATCH", "/profiles/me", R"({"bio":"Hello","username":"dee_r"})");
  ASSERT_EQ(saved.status, 200);
  EXPECT_EQ(saved.body["data"]["username"], "dee_r");
  // Read by id instead of through `/profiles/me`, which shows that the edit reaches the profile
  // others would open.
  EXPECT_EQ(call("GET", "/profiles/" + meId).body["data"]["bio"], "Hello");
}

// Does not use the fixture, because the environment variable has to be set before the service is
// built.
TEST(ProfileRoutes, UploadsFollowTheSetting) {
  for (auto const& [setting, code] : {std::pair{"paused", "AVATAR_UPLOADS_PAUSED"}, {"closed", "AVATAR_UPLOADS_CLOSED"}}) {
    ::setenv("TALVORO_AVATAR_UPLOADS", setting, 1);
    LocalService::Options options;
    options.people = true;
    // The setting must be picked up during construction, as the variable is removed straight
    // afterwards. Removing it also keeps the setting from later tests in the same process.
    LocalService service(options);
    ::unsetenv("TALVORO_AVATAR_UPLOADS");
    std::string const token = testing::signInByCode(service, "e@example.com");
    http::Request put;
    put.method = "PUT";
    put.url = service.api.url() + "/profiles/me/avatar";
    put.body = "\x89PNG";
    put.headers = {{"Content-Type", "image/png"}};
    put.headers.add("Authorization", "Bearer " + token);
    put.timeout = 10s;
    auto const r = http::defaultClient().perform(put);
    // Both settings give the same status, so the error code is what tells a pause from a closure.
    EXPECT_EQ(r.status, 403) << setting;
    EXPECT_EQ(json::parse(r.body)["error"]["code"], code);
  }
}

}  // namespace
}  // namespace talvoro::localservice
