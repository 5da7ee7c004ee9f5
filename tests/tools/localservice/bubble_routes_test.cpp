// The bubble routes over the people mode's demo set: what a new user meets,
// joining by every standing, the plan's limits, edits, archiving, member
// lists and the rank rules.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/tools/localservice/api_call.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Shortcuts into the service's envelope. message() and code() give an empty string when there is
// no error, and data() gives null when there is no data. data() and items() rely on value(), which
// throws on anything but a JSON object, so use them on answers of that shape.
struct Answer : testing::ApiAnswer {
  json data() const { return body.value("data", json()); }
  json items() const { return data().value("items", json::array()); }
  std::string message() const { return body.contains("error") ? body["error"].value("message", "") : ""; }
  std::string code() const { return body.contains("error") ? body["error"].value("code", "") : ""; }
};

class BubbleRoutesTest : public ::testing::Test {
 protected:
  BubbleRoutesTest() {
    me = testing::signInByCode(service, "pat@example.com");
    // Has to come before users() is read: the service learns of a user at the first call with the
    // token, and the newest one is then at the back of the list.
    send("GET", "/bubbles/mine");  // the service meets its caller
    myId = service.world().users().back();
  }

  // The word "me" stands for the fixture's own token. Any other bearer is sent as given, so a test
  // acts as a second person by passing that person's token.
  Answer send(std::string const& method, std::string const& path, std::optional<json> body = std::nullopt,
              std::string const& bearer = "me") {
    std::optional<std::string> raw;
    if (body) raw = body->dump();
    // The inner value initializes the ApiAnswer base, which works because Answer is an aggregate.
    // A constructor added to Answer would change that.
    return {testing::sendRaw(service, method, path, std::move(raw), bearer == "me" ? me : bearer)};
  }

  // The id of the user's own bubble with that visibility.
  std::string owned(std::string const& visibility) {
    // items() returns a copy, so the loop may run over it after the answer itself is gone. The
    // first match wins, and the result is empty when the user owns no such bubble.
    for (auto const& b : send("GET", "/bubbles/mine").items())
      if (b.value("is_owner", false) && b["visibility"] == visibility) return b["public_id"];
    return {};
  }

  std::vector<std::string> names(json const& items) {
    std::vector<std::string> out;
    for (auto const& m : items) out.push_back(m["profile"].value("full_name", ""));
    return out;
  }

  LocalService service{LocalService::Options{.people = true}};
  std::string me;
  std::string myId;
};

TEST_F(BubbleRoutesTest, ANewUserMeetsEveryStandingInvitationsAPlanAndPagesOfBubbles) {
  auto const invites = send("GET", "/bubbles/invites").data()["items"];
  ASSERT_EQ(invites.size(), 2u);
  for (auto const& b : invites) EXPECT_EQ(b["my_status"], "invited");

  // Keyed by name, with "-" for a field the service left out. "-/pending" is thus a person who has
  // asked to join but has no role yet.
  std::map<std::string, std::string> standing;
  for (auto const& b : send("GET", "/bubbles/mine").items())
    standing[b["name"].get<std::string>()] = b.value("my_role", "-") + "/" + b.value("my_status", "-");
  EXPECT_EQ(standing["Knitting circle"], "owner/active");
  EXPECT_EQ(standing["Porch Choir"], "owner/active");
  EXPECT_EQ(standing["Quiet Letters"], "owner/active");
  EXPECT_EQ(standing["Night Walks"], "mod/active");
  EXPECT_EQ(standing["Garden Club"], "-/muted");  // a muted person holds no role
  EXPECT_EQ(standing["Book club"], "-/pending");

  auto const plan = send("GET", "/subscriptions/me").data();
  // These limits decide the creation test further down. The user starts with three bubbles of
  // their own, so two more fit.
  EXPECT_EQ(plan["max_bubbles"], 5);
  EXPECT_EQ(plan["max_private_bubbles"], 2);

  auto const first = send("GET", "/bubbles?limit=25&sort=popular").data();
  ASSERT_EQ(first["items"].size(), 25u);
  EXPECT_TRUE(first["has_more"]);
  EXPECT_EQ(first["next_cursor"], "c1");
  EXPECT_GE(first["items"][0]["member_count"], first["items"][24]["member_count"]);
  // Follows the cursors to the end and collects each id. insert() reports false for an id seen
  // before, which is how an overlap between two pages shows.
  std::set<std::string> seen;
  json page = first;
  int pages = 1;
  while (true) {
    for (auto const& b : page["items"]) {
      EXPECT_NE(b["visibility"], "private");
      EXPECT_TRUE(seen.insert(b["public_id"]).second) << "pages overlap";
    }
    if (!page["has_more"]) break;
    // Limit and sort are sent again with the cursor, so each page is cut from the same list in the
    // same order.
    page = send("GET", "/bubbles?cursor=" + page["next_cursor"].get<std::string>() + "&limit=25&sort=popular").data();
    ++pages;
  }
  EXPECT_GT(seen.size(), 60u);
  // Rounds up to whole pages: 75 bubbles give 99 / 25 = 3 pages, and 76 give 100 / 25 = 4. A spare
  // empty page at the end would fail here.
  EXPECT_EQ(pages, static_cast<int>((seen.size() + 24) / 25));
  EXPECT_EQ(send("GET", "/bubbles?cursor=zz&limit=25").status, 400);
}

TEST_F(BubbleRoutesTest, JoiningFollowsTheBubbleAndTheStanding) {
  // Public: in at once; approval: a request; invited: in; banned: refused with a message.
  auto const joined = send("POST", "/bubbles/b-topic-1/join");
  ASSERT_EQ(joined.status, 200) << joined.body;
  EXPECT_EQ(joined.data()["my_status"], "active");
  EXPECT_EQ(joined.data()["my_role"], "member");
  EXPECT_EQ(send("POST", "/bubbles/b-topic-5/join").data()["my_status"], "pending");  // every fifth asks approval
  EXPECT_EQ(send("POST", "/bubbles/b-lanterns/join").data()["my_status"], "active");   // invited to an approval bubble
  // There were two invitations. Joining b-lanterns used one up, and b-tides, declined below, is
  // the other.
  EXPECT_EQ(send("GET", "/bubbles/invites").data()["items"].size(), 1u);

  // Sets the ban directly in the service, as the user can't bring it about with their own
  // requests. The join after it must then fail with the text shown to the user.
  service.bubbleRoutes->setMember(myId, "b-topic-2", {"member", "banned", true, ""});
  auto const banned = send("POST", "/bubbles/b-topic-2/join");
  EXPECT_EQ(banned.status, 403);
  EXPECT_EQ(banned.message(), "You're banned from this bubble.");

  // Leaving, cancelling and declining all go through DELETE .../join; the owner can't leave.
  EXPECT_EQ(send("DELETE", "/bubbles/b-topic-5/join").status, 200);
  // Reading a key that is absent yields null here, so this holds whether the service leaves
  // my_status out or sends null.
  EXPECT_TRUE(send("GET", "/bubbles/b-topic-5").data()["my_status"].is_null());
  EXPECT_EQ(send("DELETE", "/bubbles/b-tides/join").status, 200);
  EXPECT_EQ(send("GET", "/bubbles/b-tides").status, 404) << "a private bubble hides once the invite is declined";
  EXPECT_EQ(send("DELETE", "/bubbles/b-knitting/join").status, 403);

  auto const off = send("PATCH", "/bubbles/b-topic-1/members/me/notifications", json{{"notify_new_posts", false}});
  EXPECT_EQ(off.status, 200);
  EXPECT_EQ(send("GET", "/bubbles/b-topic-1").data()["notify_new_posts"], false);
  // The string "no" is refused where a boolean is needed, instead of being read as false.
  EXPECT_EQ(send("PATCH", "/bubbles/b-topic-1/members/me/notifications", json{{"notify_new_posts", "no"}}).status, 400);
  EXPECT_EQ(send("GET", "/bubbles/b-none").status, 404);
}

TEST_F(BubbleRoutesTest, CreationAndEditsMeetThePlanAndOnlyTheOwnerChangesOrArchives) {
  // The user already owns one approval and one private bubble, which together fill the two private
  // places. This is refused although the total of five is not reached yet.
  auto const refused = send("POST", "/bubbles", json{{"name", "Secret garden"}, {"visibility", "private"}});
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.code(), "BUBBLE_PRIVATE_LIMIT_REACHED");
  EXPECT_EQ(send("POST", "/bubbles", json{{"name", "  "}}).status, 400);

  // The fourth bubble of the user, after the three of the demo set; "Fifth" fills the plan, and
  // "Sixth" meets the other limit. The refused attempts above must not have counted.
  auto const made = send("POST", "/bubbles", json{{"name", "Porch talk"}, {"visibility", "public"}});
  ASSERT_EQ(made.status, 201) << made.body;
  std::string const id = made.data()["public_id"];
  EXPECT_TRUE(made.data()["is_owner"]);
  EXPECT_EQ(made.data()["member_count"], 1);
  EXPECT_FALSE(made.data().contains("description"));
  EXPECT_EQ(send("POST", "/bubbles", json{{"name", "Fifth"}}).status, 201);
  EXPECT_EQ(send("POST", "/bubbles", json{{"name", "Sixth"}}).code(), "BUBBLE_LIMIT_REACHED");

  // Sends no visibility, and the bubble keeps the one it has.
  auto const edited = send("PATCH", "/bubbles/" + id, json{{"name", "Porch talks"}, {"description", "Evenings"}});
  EXPECT_EQ(edited.data()["description"], "Evenings");
  auto const cleared = send("PATCH", "/bubbles/" + id,
                            json{{"name", "Porch talks"}, {"visibility", "public"}, {"description", nullptr}});
  EXPECT_FALSE(cleared.data().contains("description")) << "null clears the description";
  // An approval bubble takes a private place too, so an edit can't get round the limit that
  // creation met above.
  EXPECT_EQ(send("PATCH", "/bubbles/" + id, json{{"visibility", "approval"}}).code(), "BUBBLE_PRIVATE_LIMIT_REACHED");

  auto const other = testing::signInByCode(service, "lee@example.com");
  EXPECT_EQ(send("PATCH", "/bubbles/" + id, json{{"name", "Mine now"}}, other).status, 403);
  // The bubble is public and Lee can see it, so he gets 403 with a reason. After the owner
  // archives it, even the owner gets 404.
  auto const notOwner = send("POST", "/bubbles/" + id + "/archive", std::nullopt, other);
  EXPECT_EQ(notOwner.status, 403);
  EXPECT_EQ(notOwner.message(), "Only the owner can archive this bubble.");
  EXPECT_EQ(send("POST", "/bubbles/" + id + "/archive").status, 200);
  EXPECT_EQ(send("GET", "/bubbles/" + id).status, 404);
}

TEST_F(BubbleRoutesTest, MemberListsAndRankRules) {
  // The ids of the user's own bubbles are looked up by visibility, which works as long as the demo
  // set gives one of each kind.
  std::string const choir = owned("approval");
  std::string const letters = owned("private");
  ASSERT_FALSE(choir.empty());
  EXPECT_EQ(names(send("GET", "/bubbles/" + choir + "/members?status=pending").data()["items"]),
            (std::vector<std::string>{"Cleo Park", "Bob Marsh", "Ann Fisher"}));  // the longest waiting first
  EXPECT_EQ(names(send("GET", "/bubbles/" + letters + "/members?status=invited").data()["items"]).size(), 2u);
  EXPECT_EQ(send("GET", "/bubbles/" + choir + "/members?status=active").data()["items"][0]["profile"]["id"], myId)
      << "the owner first";

  // Follows one person through the states: Ann waits, is approved, so a second approval finds no
  // request, and is then banned. The invitation after that is refused by name.
  EXPECT_EQ(send("POST", "/bubbles/" + choir + "/members/u-bb-ann/approve").status, 200);
  EXPECT_EQ(send("POST", "/bubbles/" + choir + "/members/u-bb-ann/approve").status, 404) << "no longer waiting";
  EXPECT_EQ(send("POST", "/bubbles/" + choir + "/members/u-bb-ann/ban").status, 200);
  auto const banned = send("POST", "/bubbles/" + choir + "/invites", json{{"user_id", "u-bb-ann"}});
  EXPECT_EQ(banned.status, 403);
  EXPECT_EQ(banned.message(), "Ann Fisher is banned from this bubble.");
  // A second invitation to the same person conflicts with the one still open, hence 409. The
  // DELETE then takes the open invitation back.
  EXPECT_EQ(send("POST", "/bubbles/" + letters + "/invites", json{{"user_id", "u-bb-gus"}}).status, 200);
  EXPECT_EQ(send("POST", "/bubbles/" + letters + "/invites", json{{"user_id", "u-bb-gus"}}).status, 409);
  EXPECT_EQ(send("DELETE", "/bubbles/" + letters + "/members/u-bb-gus").status, 200);

  // A moderator acts on plain members only; a plain member sees only the members list.
  auto const lee = testing::signInByCode(service, "lee@example.com");
  // Makes the service meet Lee, as in the constructor. Without this call the last user in the list
  // would still be the fixture's own.
  send("GET", "/bubbles/mine", std::nullopt, lee);
  std::string const leeId = service.world().users().back();
  // Gives Lee his rank directly, without a join or a promotion over the API, so the table below
  // tests just what a moderator may do.
  service.bubbleRoutes->setRole(leeId, choir, "mod");
  struct Case {
    std::string target;
    std::string verb;
    int status;
  };
  // Run in order, as the rows share one bubble: Gus is muted and then unmuted. The refusals come
  // from rank and give 403, while somebody who isn't in the bubble gives 404.
  const Case cases[] = {
      {myId, "mute", 403},        // the owner
      {"u-bb-hana", "mute", 403},  // another moderator
      {leeId, "mute", 403},        // himself
      {"u-bb-gus", "promote", 403},  // only the owner promotes
      {"u-bb-gus", "mute", 200},
      {"u-bb-gus", "unmute", 200},
      {"u-bb-nobody", "mute", 404},
  };
  for (auto const& c : cases) {
    EXPECT_EQ(send("POST", "/bubbles/" + choir + "/members/" + c.target + "/" + c.verb, std::nullopt, lee).status,
              c.status)
        << c.target << " " << c.verb;
  }
  // Back to a plain member, with the same token. The list of banned people is now refused, and the
  // active one still opens.
  service.bubbleRoutes->setRole(leeId, choir, "member");
  auto const hidden = send("GET", "/bubbles/" + choir + "/members?status=banned", std::nullopt, lee);
  EXPECT_EQ(hidden.status, 403);
  EXPECT_EQ(hidden.message(), "Only owners and moderators can see this list.");
  EXPECT_EQ(send("GET", "/bubbles/" + choir + "/members?status=active", std::nullopt, lee).status, 200);
}

TEST_F(BubbleRoutesTest, TheDemoJoinRequestWaitsInTheApprovalBubble) {
  auto const notice = service.bubbleRoutes->demoJoinRequest(myId);
  ASSERT_TRUE(notice.is_object());
  EXPECT_EQ(notice["type"], "bubble_join_request");
  std::string const choir = notice["target"]["id"];
  EXPECT_EQ(choir, owned("approval"));
  // Three people wait there from the start, as the member list test shows, and the demo request
  // adds a fourth. So the notice speaks of a request that the owner can really find and answer.
  EXPECT_EQ(send("GET", "/bubbles/" + choir + "/members?status=pending").data()["items"].size(), 4u);
}

}  // namespace
}  // namespace talvoro::localservice
