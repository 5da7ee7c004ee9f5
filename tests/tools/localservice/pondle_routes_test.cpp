/*
 * Sends requests to a local service as a client would and checks pondle subscriptions, the
 * caller's role in a bubble and the polling of transcripts. The fixture puts one pondle and one
 * bubble straight into the service's world, and tokens come from the sign-in helper. Roles and one
 * transcript are set through `pondleRoutes` and then read back over the API. Order matters for
 * transcripts, because a GET moves them on.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/localservice/api_call.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

using Answer = testing::ApiAnswer;

class PondleRoutesTest : public ::testing::Test {
 protected:
  PondleRoutesTest() {
    // The service already exists when this body runs, as members are built first, so the seeding
    // holds the mutex that guards the world's lists.
    std::lock_guard lock(service.world().mutex);
    service.world().pondles.push_back({{"public_id", "p-1"}, {"title", "Rain walk"}, {"duration_seconds", 30}});
    service.world().bubbles.push_back({{"id", "b-1"}, {"public_id", "b-1"}, {"name", "Night Walks"}});
  }

  // Leaving `bearer` empty makes the request one without a signed-in user; the 401 and null role
  // checks rely on that.
  Answer send(std::string const& method, std::string const& path, std::string const& bearer = {},
              std::optional<std::string> body = std::nullopt) {
    return testing::sendRaw(service, method, path, std::move(body), bearer);
  }

  std::string signIn(std::string const& email) { return testing::signInByCode(service, email); }

  LocalService service{LocalService::Options{.people = true}};
};

TEST_F(PondleRoutesTest, SubscriptionsAreEachUsersOwn) {
  auto const ann = signIn("ann@example.com");
  auto const dee = signIn("dee@example.com");
  std::string const base = "/pondles/p-1/subscription";
  EXPECT_EQ(send("GET", base).status, 401);
  // Signed in but not subscribed is null data, which a client can tell from the 401 above.
  EXPECT_TRUE(send("GET", base, ann).body["data"].is_null());

  auto const on = send("POST", base, ann, "{}");
  ASSERT_EQ(on.status, 200);
  EXPECT_EQ(on.body["data"]["muted"], false);
  EXPECT_EQ(on.body["data"]["pondle_public_id"], "p-1");

  auto const snooze = send("POST", base + "/mute", ann, R"({"until":"2030-01-02T03:04:05Z"})");
  EXPECT_EQ(snooze.body["data"]["muted_until"], "2030-01-02T03:04:05Z");
  EXPECT_EQ(snooze.body["data"]["muted"], false);  // a snooze runs out by itself
  // Without `until` the mute has no end: `muted` turns true and the 2030 time set by the snooze is
  // cleared.
  auto const muted = send("POST", base + "/mute", ann, "{}");
  EXPECT_EQ(muted.body["data"]["muted"], true);
  EXPECT_TRUE(muted.body["data"]["muted_until"].is_null());
  auto const unmuted = send("POST", base + "/unmute", ann, "{}");
  EXPECT_EQ(unmuted.body["data"]["muted"], false);

  // Read after all of Ann's changes, so null here shows that the subscription belongs to the user
  // and not to the pondle alone.
  EXPECT_TRUE(send("GET", base, dee).body["data"].is_null());
  EXPECT_EQ(send("GET", base, ann).body["data"]["muted"], false);
}

TEST_F(PondleRoutesTest, BadRequestsAreRefused) {
  auto const ann = signIn("ann@example.com");
  const struct {
    std::string path;
    std::string body;
    int status;
  } cases[] = {
      {"/pondles/p-1/subscription/mute", R"({"until":"tomorrow"})", 400},
      {"/pondles/p-1/subscription/mute", R"({"until":5})", 400},
      {"/pondles/p-1/subscription/mute", R"([1])", 400},
      {"/pondles/p-none/subscription", "{}", 404},
  };
  for (auto const& c : cases) EXPECT_EQ(send("POST", c.path, ann, c.body).status, c.status) << c.body;
  // Ann never subscribed in this test, so null shows that the refused mutes left no subscription
  // behind.
  EXPECT_TRUE(send("GET", "/pondles/p-1/subscription", ann).body["data"].is_null());
  EXPECT_EQ(send("GET", "/pondles/p-none/transcript").status, 404);
  EXPECT_EQ(send("GET", "/bubbles/b-none").status, 404);
}

TEST_F(PondleRoutesTest, TheRoleInABubbleIsTheCallers) {
  auto const ann = signIn("ann@example.com");
  send("GET", "/bubbles/b-1", ann);  // the service meets its caller
  ASSERT_FALSE(service.world().users().empty());
  // Taken before Dee signs in, while the last user known is Ann; later, `back()` could be Dee.
  auto const annId = service.world().users().back();
  auto const dee = signIn("dee@example.com");
  service.pondleRoutes->setRole(annId, "b-1", "owner");
  auto const mine = send("GET", "/bubbles/b-1", ann).body["data"];
  EXPECT_EQ(mine["my_role"], "owner");
  EXPECT_EQ(mine["is_owner"], true);
  EXPECT_EQ(mine["public_id"], "b-1");
  EXPECT_NE(send("GET", "/bubbles/b-1", dee).body["data"]["my_role"], "owner");
  EXPECT_TRUE(send("GET", "/bubbles/b-1").body["data"]["my_role"].is_null());
}

TEST_F(PondleRoutesTest, ATranscriptMovesOnWithEachPollAndStaysFinal) {
  // One object for each poll. The fourth poll finds the list used up and gets the last one,
  // `done`, again.
  service.pondleRoutes->setTranscript("p-1", {{{"status", "pending"}}, {{"status", "processing"}}, {{"status", "done"}}});
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(send("GET", "/pondles/p-1/transcript").body["data"]["status"]);
  EXPECT_EQ(seen, (std::vector<std::string>{"pending", "processing", "done", "done"}));
}

TEST_F(PondleRoutesTest, DemoTranscriptsCoverEveryOutcome) {
  // The demo data set ids p-demo-1 … with the outcomes below.
  const struct {
    std::string id;
    std::vector<std::string> statuses;
  } cases[] = {
      {"p-demo-1", {"pending", "pending", "processing", "done"}},
      {"p-demo-3", {"processing", "failed"}},
      {"p-demo-4", {"skipped"}},
      {"p-demo-6", {"skipped"}},
      {"p-demo-8", {"archived"}},
      {"p-demo-2", {"done"}},
  };
  for (auto const& c : cases) {
    {
      // The lock ends with this block, before the requests below, so a handler that needs the
      // mutex is not kept waiting. The lookup keeps a pondle from being added twice.
      std::lock_guard lock(service.world().mutex);
      if (service.world().pondle(c.id) == nullptr) {
        service.world().pondles.push_back({{"public_id", c.id}, {"title", "Demo"}, {"duration_seconds", 20}});
      }
    }
    std::vector<std::string> seen;
    json last;
    for (std::size_t i = 0; i < c.statuses.size(); ++i) {
      last = send("GET", "/pondles/" + c.id + "/transcript").body["data"];
      seen.push_back(last["status"]);
    }
    EXPECT_EQ(seen, c.statuses) << c.id;
    if (last["status"] == "done") {
      std::string const text = last["text"];
      // Words are counted as spaces plus one, so a text with two spaces needs three entries. This
      // holds while single spaces separate the words.
      EXPECT_EQ(last["words"].size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), ' ')) + 1u)
          << c.id;
    }
  }
  // The loop has already polled both pondles once; a skipped transcript still gives its reason on
  // a later poll.
  EXPECT_EQ(send("GET", "/pondles/p-demo-4/transcript").body["data"]["skip_reason"], "low_speech");
  EXPECT_EQ(send("GET", "/pondles/p-demo-6/transcript").body["data"]["skip_reason"], "music");
}

}  // namespace
}  // namespace talvoro::localservice
