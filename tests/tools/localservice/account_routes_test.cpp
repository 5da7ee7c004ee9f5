// The local service's account routes as the program meets them: setting
// definitions of every kind, values checked and stored, the privacy fields of
// the profile, the paged blocked list, the e-mail change and deleting the
// account with its PIN.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

#include "tests/tools/localservice/api_call.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The fallbacks make an object body without an error read as an empty message, so a test fails on
// the comparison instead of on an exception.
struct Answer : testing::ApiAnswer {
  std::string message() const { return body.value("error", json::object()).value("message", ""); }
};

// Each test gets its own service with demo people and one signed-in user, so changes made by one
// test never reach another.
class AccountRoutesTest : public ::testing::Test {
 protected:
  AccountRoutesTest() : service(LocalService::Options{.people = true}) {
    me = testing::signInByCode(service, "dee@example.com");
    // This call already sends `me` as its token, so the sign-in has to come first.
    meId = call("GET", "/profiles/me").body.value("data", json::object()).value("id", "");
    EXPECT_FALSE(meId.empty());
  }

  // Sends as the signed-in user unless `bearer` points to another token; without `body` the
  // request carries none at all.
  Answer call(std::string method, std::string const& target, std::optional<json> body = std::nullopt,
              std::string const* bearer = nullptr) {
    std::optional<std::string> raw;
    if (body) raw = body->dump();
    return {testing::sendRaw(service, std::move(method), target, std::move(raw), bearer != nullptr ? *bearer : me)};
  }

  LocalService service;
  std::string me;
  std::string meId;
};

TEST_F(AccountRoutesTest, DefinitionsCoverEveryKindAndValuesAreCheckedAndStored) {
  auto const definitions = call("GET", "/settings/definitions");
  ASSERT_EQ(definitions.status, 200);
  std::set<std::string> types;
  for (auto const& d : definitions.body["data"]) types.insert(d["value_type"].get<std::string>());
  // Comparing whole sets fails on a missing kind and on an unexpected one alike.
  EXPECT_EQ(types, (std::set<std::string>{"bool", "enum", "int", "float", "string", "color"}));

  auto const listed = call("GET", "/settings").body["data"];
  std::map<std::string, json> values;
  for (auto const& s : listed) values[s["key"]] = s["value"];
  EXPECT_EQ(values["privacy.default_visibility"], "followers") << "the compose view's default";
  EXPECT_EQ(values["notifications.digest"], "monthly") << "a value outside its options";
  // count() doesn't insert, whereas operator[] would add a null entry for a missing key.
  EXPECT_EQ(values.count("labs.spatial_replies"), 1u);

  // One row is one PUT: `stored` is the value expected back for status 200, and the exact error
  // text for any other status.
  struct Case {
    char const* key;
    json value;
    int status;
    json stored;  // or the refusal's message
  };
  // The rows run in order against the same user, so a later accepted value replaces an earlier
  // one. 0.333 comes back as 0.33, and 9 is refused for lying above 3. "monthly" is refused here
  // although the demo data starts with it, so stored data may hold a value that a PUT would not
  // accept.
  for (auto const& c : std::vector<Case>{
           {"playback.speed", 0.333, 200, 0.33},
           {"playback.speed", 9, 400, "Default speed for new listeners must be between 0.25 and 3."},
           {"playback.skip_silence", 11, 400, "Silence skipping strength must be between 0 and 10."},
           {"playback.skip_silence", 2.5, 400, "Silence skipping strength must be a whole number."},
           {"playback.skip_silence", 7, 200, 7},
           {"feed.page_size", 5, 400, "Pondles per page must be at least 10."},
           {"feed.page_size", 1000, 200, 1000},
           {"playback.autoplay", "yes", 400, "Play the next pondle on its own must be true or false."},
           {"notifications.digest", "monthly", 400, "Email digest must be one of its choices."},
           {"notifications.digest", "daily", 200, "daily"},
           {"profile.status_line", "Out & about", 200, "Out & about"},
       }) {
    auto const answer = call("PUT", std::string("/settings/") + c.key, json{{"value", c.value}});
    EXPECT_EQ(answer.status, c.status) << c.key << " " << answer.body.dump();
    // After an unexpected status the body has the other shape, so its fields are not read and the
    // next row still runs.
    if (answer.status != c.status) continue;
    if (c.status == 200) {
      EXPECT_EQ(answer.body["data"]["value"], c.stored) << c.key;
      // Looks into the service's own store as well, since the answer alone could merely echo the
      // request.
      EXPECT_EQ(service.account->value(meId, c.key), c.stored) << c.key;
    } else {
      EXPECT_EQ(answer.message(), c.stored.get<std::string>()) << c.key;
    }
  }
  // An unknown key is told apart from a bad value: 404 instead of 400.
  EXPECT_EQ(call("PUT", "/settings/no.such", json{{"value", 1}}).status, 404);
}

TEST_F(AccountRoutesTest, PrivacyFieldsAreStoredOnTheProfile) {
  auto const patched =
      call("PATCH", "/profiles/me", json{{"require_follow_approval", true}, {"who_can_message", "followers"}});
  ASSERT_EQ(patched.status, 200) << patched.body.dump();
  // Read back through the profile's id rather than "me", in a separate request, so the PATCH
  // answer is not what is being tested.
  auto const profile = call("GET", "/profiles/" + meId).body["data"];
  EXPECT_EQ(profile["require_follow_approval"], true);
  EXPECT_EQ(profile["who_can_message"], "followers");
  // Both a word outside the choices and a string in place of a boolean give 422, where the
  // settings routes answer 400.
  EXPECT_EQ(call("PATCH", "/profiles/me", json{{"who_can_message", "robots"}}).status, 422);
  EXPECT_EQ(call("PATCH", "/profiles/me", json{{"require_follow_approval", "yes"}}).status, 422);
}

TEST_F(AccountRoutesTest, TheBlockedListPagesOneHundredTwentyPeople) {
  // Pages are 50 long, so 120 people fill offsets 0 and 50 and leave 20 at offset 100.
  auto page = [&](int offset) { return call("GET", "/blocks?limit=50&offset=" + std::to_string(offset)).body["data"]; };
  auto const first = page(0);
  EXPECT_EQ(first["total"], 120);
  EXPECT_EQ(first["items"].size(), 50u);
  EXPECT_EQ(page(100)["items"].size(), 20u);
  auto const id = first["items"][0]["id"].get<std::string>();
  EXPECT_EQ(call("DELETE", "/profiles/" + id + "/block").status, 200);
  // Unblocking one person lowers the total from 120 to 119, so the total is counted afresh for
  // each request.
  EXPECT_EQ(page(0)["total"], 119);
  EXPECT_EQ(call("GET", "/blocks?limit=0").status, 400);
}

TEST_F(AccountRoutesTest, EmailChangeRefusesAnAddressInUse) {
  // Signing in creates the second account, which is what makes its address taken; `me` stays the
  // user under test.
  auto const other = testing::signInByCode(service, "eve@example.com");
  ASSERT_FALSE(other.empty());
  auto const taken = call("PATCH", "/account/email", json{{"email", "eve@example.com"}});
  EXPECT_EQ(taken.status, 400);
  EXPECT_EQ(taken.message(), "That email address is already in use.");
  auto const changed = call("PATCH", "/account/email", json{{"email", "dee@new.example"}});
  ASSERT_EQ(changed.status, 200) << changed.body.dump();
  // The service keeps the last change it would have mailed: both addresses and a separate link for
  // each, which must differ.
  auto const sent = service.account->lastEmailChange();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->from, "dee@example.com");
  EXPECT_EQ(sent->to, "dee@new.example");
  EXPECT_NE(sent->currentLink, sent->newLink);
}

// The steps depend on their order: a PIN exists only after the delete request, a wrong one must
// leave the account whole, and the right one ends the session that all earlier calls used.
TEST_F(AccountRoutesTest, DeletingWithTheRightPinEndsTheSessionsAndTheNextSignInIsANewPerson) {
  EXPECT_EQ(call("DELETE", "/account", json{{"pin", "123456"}}).status, 400) << "no PIN asked for";
  ASSERT_EQ(call("POST", "/account/delete-request").status, 200);
  auto const pin = service.account->pinFor(meId);
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->size(), 6u);
  // Chosen to differ from the real PIN whatever that is: "000000" normally, "111111" if the PIN
  // happens to be "000000".
  std::string const wrong = *pin == "000000" ? "111111" : "000000";
  auto const refused = call("DELETE", "/account", json{{"pin", wrong}});
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "That PIN isn't right.");
  EXPECT_EQ(call("GET", "/settings").status, 200) << "a wrong PIN deletes nothing";

  ASSERT_EQ(call("DELETE", "/account", json{{"pin", *pin}}).status, 200);
  EXPECT_EQ(call("GET", "/settings").status, 401) << "the session ended";
  // Still sent with the ended session's token; the 404 shows that the profile itself is gone.
  EXPECT_EQ(call("GET", "/profiles/" + meId).status, 404);

  // Replaces the dead token, so the calls below act as the new account.
  me = testing::signInByCode(service, "dee@example.com");
  auto const again = call("GET", "/profiles/me").body["data"];
  // The same address now leads to a different id, so nothing of the deleted person is picked up
  // again.
  EXPECT_NE(again.value("id", ""), meId);
  EXPECT_EQ(call("GET", "/blocks?limit=50&offset=0").body["data"]["total"], 120) << "a new person's demo data";
}

}  // namespace
}  // namespace talvoro::localservice
