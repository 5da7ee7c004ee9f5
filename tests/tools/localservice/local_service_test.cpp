/*
 * Runs a LocalService in-process and calls it over HTTP, first to check who a request's caller is
 * and then what the request log keeps. In the first test a sign-in yields an access token, the
 * token names the user, and each new user gets one profile and one run of the seeding callback.
 * The second test scripts an answer, sends requests and reads the log back from the same service.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

http::Response send(std::string url, std::string method, std::optional<std::string> body = std::nullopt,
                    std::string bearer = {}) {
  http::Request request;
  request.method = std::move(method);
  request.url = std::move(url);
  request.body = std::move(body);
  request.headers = {{"Content-Type", "application/json"}};
  // An empty bearer means no Authorization header at all, which is how the log test sends its
  // requests.
  if (!bearer.empty()) request.headers.add("Authorization", "Bearer " + bearer);
  request.timeout = 10s;
  return http::defaultClient().perform(request);
}

// Signs in by the people mode's code and gives the access token.
std::string signIn(LocalService& service, std::string const& email) {
  // A failed sign-in is reported with the answer's body but does not stop the test; if the JSON
  // has no access_token, the result is an empty string.
  auto const r = send(service.auth.url() + "/auth/v1/verify", "POST",
                      json{{"type", "email"}, {"email", email}, {"token", kPeopleSignInCode}}.dump());
  EXPECT_EQ(r.status, 200) << r.body;
  return json::parse(r.body).value("access_token", "");
}

TEST(LocalService, TheCallerIsTheBearerTokensUserWithAProfileMadeOnce) {
  LocalService::Options options;
  // Set before the service is built, as signIn depends on this mode's code being accepted.
  options.people = true;
  LocalService service(options);
  std::vector<std::string> seeded;
  service.world().onNewUser([&](std::string const& id) {
    seeded.push_back(id);
    EXPECT_NE(service.world().profile(id), nullptr);  // the profile is there before the seeds run
  });

  auto const ann = signIn(service, "ann@example.com");
  auto const dee = signIn(service, "Dee.Ray@example.com");
  // Asked twice to show that the second request finds the same profile: a new one each time would
  // change the username or make seeded longer than two.
  for (int i = 0; i < 2; ++i) {
    auto const me = send(service.api.url() + "/profiles/me", "GET", std::nullopt, ann);
    ASSERT_EQ(me.status, 200) << me.body;
    // "ann" is a demo person's name already.
    EXPECT_EQ(json::parse(me.body)["data"]["username"], "ann2");
  }
  auto const other = send(service.api.url() + "/profiles/me", "GET", std::nullopt, dee);
  // The name comes from the part before the @, in lower case and without the dot: Dee.Ray becomes
  // deeray.
  EXPECT_EQ(json::parse(other.body)["data"]["username"], "deeray");
  ASSERT_EQ(seeded.size(), 2u);
  EXPECT_NE(seeded[0], seeded[1]);
  EXPECT_EQ(service.world().users(), seeded);

  // No token, an unknown one, or another scheme: no caller, nobody new.
  for (auto const& header : {std::string(), std::string("Bearer nope"), "Basic " + ann}) {
    // Handed straight to caller(), without HTTP. The "Basic" case carries a valid token, so the
    // scheme alone rules it out.
    RecordedRequest request;
    if (!header.empty()) request.headers.emplace_back("authorization", header);
    EXPECT_EQ(service.world().caller(request), std::nullopt) << header;
  }
  EXPECT_EQ(seeded.size(), 2u);
}

TEST(LocalService, TheRequestLogKeepsEachAnswersStatusAndTheQuery) {
  LocalService service;
  service.api.script("GET", "/gone", Reply::error(410, "GONE", "Gone"));
  send(service.api.url() + "/gone?b=2&a=1", "GET");
  // Empties the log but leaves the script in place: the next /gone still answers 410, and the log
  // holds two entries, not three.
  service.api.clearRequests();
  send(service.api.url() + "/gone?b=2&a=1", "GET");
  send(service.api.url() + "/nothing-here", "GET");
  auto const log = service.api.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].status, 410);
  // Looked up by name, so b coming first in the query makes no difference; a name that was not
  // sent gives nullopt.
  EXPECT_EQ(log[0].param("a"), "1");
  EXPECT_EQ(log[0].param("c"), std::nullopt);
  // A path with no route is logged too, with the 404 it was given.
  EXPECT_EQ(log[1].status, 404);
}

}  // namespace
}  // namespace talvoro::localservice
