/*
 * Drives SupabaseAuth over a fake HTTP client and a fixed clock, so requests, sessions, expiry
 * times and errors can be compared exactly. A test sets the fake's reply, makes the call, then
 * looks at the result or at the requests the fake recorded. Refreshing, checking an email code and
 * exchanging a code read their session from a token answer; sessionFromTokens is given the tokens
 * and asks the service only for the user.
 */
#include "auth/supabase_auth.h"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/http/fake_client.h"
#include "tests/support/captured_log.h"

namespace talvoro::auth {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::system_clock;

// Whole seconds since the epoch, so an expires_at of 1800000123 in a test body is kNow + 123 s.
Clock::time_point const kNow = Clock::time_point(std::chrono::seconds(1'800'000'000));

// An HTTP answer of any status: with no failure set, the client has to judge it by status and
// body.
http::Response answer(int status, std::string body) {
  return http::Response{status, {}, std::move(body), "", http::Failure::none, ""};
}
// No HTTP answer at all: status 0, a failure kind, and the text that the client passes on as its
// error message.
http::Response offline() { return http::Response{0, {}, "", "", http::Failure::connect, "Couldn't connect to server"}; }

// `fake` must stay declared before `auth`: members are built in declaration order, and `auth` is
// constructed with it. GoogleTest builds a new fixture for each test, so the recorded requests
// start empty.
class SupabaseAuthTest : public ::testing::Test {
 protected:
  // The lambda holds its own copy of the response and gives it to each request until the next
  // reply() or answerWith().
  void reply(http::Response r) {
    fake.answerWith([r](http::Request const&) { return r; });
  }
  http::FakeClient fake;
  SupabaseAuth auth{AuthConfig{"http://auth.test", "sb_publishable_key"}, fake, [] { return kNow; }};
};

TEST_F(SupabaseAuthTest, RequestsCarryTheirAddressQueryHeadersAndBody) {
  // One reply does for all the calls, since their results are dropped and only the requests are
  // compared.
  reply(answer(200, R"({"access_token":"a"})"));
  (void)auth.sendMagicLink("zoë@example.com", "http://127.0.0.1:48302/talvoro/callback", "chal");
  (void)auth.sendMagicLink("a@b.c", "", "chal");
  (void)auth.exchangeCode("the code", "ver");
  (void)auth.verifyEmailCode("a@b.c", "123456");
  (void)auth.refresh("rt");
  (void)auth.sessionFromTokens("at", "rt", 60);
  (void)auth.signOut("at");

  // In the order of the calls above. An empty redirect address leaves `redirect_to` as a bare key
  // without an equals sign, the JSON keys come out sorted, and the ë travels as its two UTF-8
  // bytes.
  struct Expected {
    std::string method, url, body, authorization;
  } const expected[] = {
      {"POST", "http://auth.test/auth/v1/otp?redirect_to=http%3A%2F%2F127.0.0.1%3A48302%2Ftalvoro%2Fcallback",
       "{\"code_challenge\":\"chal\",\"code_challenge_method\":\"s256\",\"create_user\":false,\"email\":\"zo\xc3\xab@example.com\"}",
       ""},
      {"POST", "http://auth.test/auth/v1/otp?redirect_to",
       R"({"code_challenge":"chal","code_challenge_method":"s256","create_user":false,"email":"a@b.c"})", ""},
      {"POST", "http://auth.test/auth/v1/token?grant_type=pkce", R"({"auth_code":"the code","code_verifier":"ver"})",
       ""},
      {"POST", "http://auth.test/auth/v1/verify", R"({"email":"a@b.c","token":"123456","type":"email"})", ""},
      {"POST", "http://auth.test/auth/v1/token?grant_type=refresh_token", R"({"refresh_token":"rt"})", ""},
      {"GET", "http://auth.test/auth/v1/user", "", "Bearer at"},
      {"POST", "http://auth.test/auth/v1/logout", "", "Bearer at"},
  };
  auto const seen = fake.requests();
  // Stops the test on a different count, as the loop would otherwise index past the end of
  // `expected`.
  ASSERT_EQ(seen.size(), std::size(expected));
  for (std::size_t i = 0; i < seen.size(); ++i) {
    auto const& r = seen[i];
    auto const& e = expected[i];
    EXPECT_EQ(r.method, e.method) << i;
    EXPECT_EQ(r.url, e.url) << i;
    EXPECT_EQ(r.body.value_or(""), e.body) << i;
    // The comparison above cannot tell an empty body from none: logout posts an empty one, while
    // the user request has no body.
    EXPECT_EQ(r.body.has_value(), e.method == "POST") << i;
    EXPECT_EQ(r.headers.get("apikey"), std::optional<std::string>("sb_publishable_key")) << i;
    EXPECT_EQ(r.headers.get("Authorization").value_or(""), e.authorization) << i;
    EXPECT_EQ(r.headers.get("Content-Type").value_or(""), e.body.empty() ? "" : "application/json") << i;
    EXPECT_EQ(r.timeout, 20000ms) << i;
    EXPECT_FALSE(r.followRedirects) << i;
  }
}

TEST_F(SupabaseAuthTest, TokenAnswersBecomeSessions) {
  // A numeric expires_at wins over expires_in: 1800000123 with 60 beside it gives kNow + 123 s. As
  // a string it is passed over and the 60 counts; with neither, the session lasts 3600 s. Missing
  // tokens become empty strings and a `user` that is not an object is ignored, neither being an
  // error.
  struct Case {
    std::string body;
    Session session;
  } const cases[] = {
      {R"({"access_token":"at","refresh_token":"rt","expires_in":3600,"user":{"id":"u1","email":"a@b.c"}})",
       {"at", "rt", "u1", "a@b.c", kNow + 3600s}},
      {R"({"access_token":"at","expires_at":1800000123,"expires_in":60})", {"at", "", "", "", kNow + 123s}},
      {R"({"access_token":"at","expires_at":1800000123.9})", {"at", "", "", "", kNow + 123s}},
      {R"({"access_token":"at","expires_at":"1800000123","expires_in":60})", {"at", "", "", "", kNow + 60s}},
      {R"({"access_token":"at"})", {"at", "", "", "", kNow + 3600s}},
      {R"({"access_token":"at","user":"u1"})", {"at", "", "", "", kNow + 3600s}},
      {R"({"access_token":"at","user":null})", {"at", "", "", "", kNow + 3600s}},
      {R"({"refresh_token":"rt"})", {"", "rt", "", "", kNow + 3600s}},
      // Written as a decimal, or beyond 32 bits: read like every record's
      // integers (cut off, saturating), never a failed sign-in.
      {R"({"access_token":"at","expires_in":3600.0})", {"at", "", "", "", kNow + 3600s}},
      {R"({"access_token":"at","expires_in":59.9})", {"at", "", "", "", kNow + 59s}},
      {R"({"access_token":"at","expires_in":4294967296})", {"at", "", "", "", kNow + 2147483647s}},
      {R"({"access_token":"at","expires_in":18446744073709551615})", {"at", "", "", "", kNow + 2147483647s}},
      {R"({"access_token":"at","expires_in":1e20})", {"at", "", "", "", kNow + 2147483647s}},
      {R"({"access_token":"at","expires_in":-1e20})", {"at", "", "", "", kNow - 2147483648s}},
  };
  for (auto const& c : cases) {
    reply(answer(200, c.body));
    // The old refresh token is not carried over: where the answer has none, the expected session's
    // is empty.
    auto const result = auth.refresh("old");
    ASSERT_TRUE(result.ok()) << c.body;
    EXPECT_EQ(result.value(), c.session) << c.body;
  }
}

TEST_F(SupabaseAuthTest, UnreadableAndWronglyTypedAnswersAreParseErrors) {
  // A key that is present with the wrong type fails the whole answer, where a missing one would
  // get a default. So a null access_token is refused, and so is an expires_in of "3600", though a
  // string expires_at is merely passed over.
  struct Case {
    int status;
    std::string body;
  } const cases[] = {
      {200, ""},
      {200, "[1,2]"},
      {201, "\"text\""},
      {200, "{not json"},
      {200, R"({"access_token":5})"},
      {200, R"({"access_token":null})"},
      {200, R"({"access_token":"at","expires_in":"3600"})"},
      {200, R"({"access_token":"at","expires_in":true})"},
      {200, R"({"access_token":"at","user":{"id":7}})"},
  };
  for (auto const& c : cases) {
    reply(answer(c.status, c.body));
    std::vector<Result<Session>> results = {auth.refresh("rt"), auth.verifyEmailCode("a@b.c", "1"),
                                            auth.exchangeCode("c", "v")};
    // The user answer has no token keys; only its shape and its own keys count.
    if (c.body.find("token") == std::string::npos) results.push_back(auth.sessionFromTokens("at", "rt", 5));
    for (auto const& result : results) {
      ASSERT_FALSE(result.ok()) << c.body;
      // The error keeps the answer's HTTP status, such as 201 for the bare string, although that
      // status meant success.
      EXPECT_EQ(result.error(), (Error{c.status, "parse", "The sign-in server sent something unreadable", ""}))
          << c.body;
    }
  }
  for (std::string const body : {R"({"id":["u"]})", R"({"id":"u","email":false})"}) {
    reply(answer(200, body));
    auto const result = auth.sessionFromTokens("at", "rt", 5);
    ASSERT_FALSE(result.ok()) << body;
    EXPECT_EQ(result.error().code, "parse");
  }
}

TEST_F(SupabaseAuthTest, ErrorAnswersNameTheServersCodeAndMessage) {
  // For the code, error_code comes before error, and one that is not a string is skipped: 401 as a
  // number yields to "bad_jwt". With no usable code it is built from the status, as in http_422.
  // For the message, msg comes before the others, and "Request failed" stands in when no string is
  // found.
  struct Case {
    http::Response response;
    Error error;
  } const cases[] = {
      {answer(400, R"({"error":"invalid_grant","error_description":"Invalid Refresh Token"})"),
       {400, "invalid_grant", "Invalid Refresh Token", ""}},
      {answer(400, R"({"code":"c","error":"e","error_code":"ec"})"), {400, "ec", "Request failed", ""}},
      {answer(422, R"({"message":"m","error_description":"d","msg":"first"})"), {422, "http_422", "first", ""}},
      {answer(401, R"({"error_code":401,"error":"bad_jwt","message":7})"), {401, "bad_jwt", "Request failed", ""}},
      {answer(502, "<html><body>Bad gateway</body></html>"), {502, "http_502", "Request failed", ""}},
      {answer(429, R"(["rate"])"), {429, "http_429", "Request failed", ""}},
      {offline(), {0, "network", "Couldn't connect to server", ""}},
  };
  for (auto const& c : cases) {
    reply(c.response);
    auto const refreshed = auth.refresh("rt");
    ASSERT_FALSE(refreshed.ok());
    EXPECT_EQ(refreshed.error(), c.error) << c.response.body;
    // A call that returns no session must report the same error as one that does.
    auto const sent = auth.sendMagicLink("a@b.c", "", "x");
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error(), c.error) << c.response.body;
  }
}

TEST_F(SupabaseAuthTest, OnlyTheCodeExchangeRetriesATransportFailureOnce) {
  // Held in an optional so that the capture can be ended by reset() before the cases that do not
  // look at the log.
  std::optional<testing::CapturedLog> logged;
  logged.emplace();
  reply(offline());
  EXPECT_EQ(auth.exchangeCode("c", "v").error().code, "network");
  // The first try and one retry; the second failure is then returned.
  EXPECT_EQ(fake.requests().size(), 2u);
  // Equal positions mean that the first full message is also the last mention of a code exchange,
  // so it was logged once. They would be equal too if neither text were found, both being npos,
  // which is why the next check is needed.
  EXPECT_EQ(logged->text().find("auth: code exchange network error (Couldn't connect to server), retrying once"),
            logged->text().rfind("auth: code exchange"));
  EXPECT_NE(logged->text().find("retrying once"), std::string::npos);
  for (auto const& call : std::vector<std::function<void()>>{
           [&] { (void)auth.refresh("rt"); }, [&] { (void)auth.verifyEmailCode("a", "1"); },
           [&] { (void)auth.sendMagicLink("a", "", "c"); }, [&] { (void)auth.sessionFromTokens("a", "r", 1); },
           [&] { (void)auth.signOut("a"); }}) {
    // The fake keeps recording across calls, so each call is measured against the count just
    // before it.
    auto const before = fake.requests().size();
    call();
    EXPECT_EQ(fake.requests().size(), before + 1);
  }
  logged.reset();

  int calls = 0;
  // The retry's answer decides the outcome: the error is "bad" from the second response, not
  // "network" from the first.
  fake.answerWith([&](http::Request const&) { return ++calls == 1 ? offline() : answer(400, R"({"error":"bad"})"); });
  EXPECT_EQ(auth.exchangeCode("c", "v").error().code, "bad");
  EXPECT_EQ(calls, 2);
  calls = 0;
  fake.answerWith([&](http::Request const&) { ++calls; return answer(500, ""); });
  EXPECT_EQ(auth.exchangeCode("c", "v").error().code, "http_500");
  EXPECT_EQ(calls, 1) << "no retry after an HTTP error";
}

TEST_F(SupabaseAuthTest, SignOutAcceptsAnExpiredToken) {
  // A 401 counts as signed out, while a server error or a lost connection is still reported.
  struct Case {
    http::Response response;
    bool ok;
  } const cases[] = {{answer(204, ""), true}, {answer(401, ""), true}, {answer(500, ""), false}, {offline(), false}};
  for (auto const& c : cases) {
    reply(c.response);
    auto const result = auth.signOut("at");
    EXPECT_EQ(result.ok(), c.ok) << c.response.status;
    if (!c.ok && c.response.status == 500) {
      EXPECT_EQ(result.error().code, "http_500");
    }
  }
  reply(answer(200, "not json at all"));
  EXPECT_TRUE(auth.sendMagicLink("a@b.c", "", "x").ok()) << "a 2xx link answer succeeds whatever its body";
}

TEST_F(SupabaseAuthTest, SessionFromTokensReadsTheUserAndDefaultsTheValidity) {
  // Zero and negative validities fall back to 3600 s, unlike a negative expires_in in a token
  // answer, which is kept. The largest value is capped at 2147483647 s; added whole to a clock
  // that counts nanoseconds in 64 bits, it would overflow.
  struct Case {
    std::int64_t seconds;
    Clock::time_point expiresAt;
  } const cases[] = {{60, kNow + 60s},
                     {0, kNow + 3600s},
                     {-5, kNow + 3600s},
                     {std::numeric_limits<std::int64_t>::max(), kNow + std::chrono::seconds(2147483647)}};
  // Only the id and email come from this answer, and its `role` is ignored; the tokens and the
  // validity are the caller's.
  reply(answer(200, R"({"id":"u1","email":"a@b.c","role":"authenticated"})"));
  for (auto const& c : cases) {
    auto const result = auth.sessionFromTokens("at", "rt", c.seconds);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), (Session{"at", "rt", "u1", "a@b.c", c.expiresAt})) << c.seconds;
  }
}

}  // namespace
}  // namespace talvoro::auth
