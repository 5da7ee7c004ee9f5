/*
 * Checks the API client from request to answer, over real HTTP to a local server with scripted
 * replies, or over a fake transport where a test needs to see time-outs or hold an exchange open.
 * perform() returns its result directly, while call() and post() work through the executor and
 * leave the answer in a queue that stands for the GUI thread. A callback therefore runs only when
 * the test drains that queue. Server, session, queue, executor and client live in one fixture, so
 * table-driven tests clear recorded requests or scripts between cases where these would carry
 * over.
 */
#include "api/api_client.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

#include <spdlog/spdlog.h>

#include "base/bounded_json.h"
#include "platform/http/fake_client.h"
#include "tests/api/endpoint_cases.h"
#include "tests/support/captured_log.h"
#include "tests/support/fake_session.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/api_server.h"

namespace talvoro::api {
namespace {

using namespace std::chrono_literals;
using localservice::ApiServer;
using localservice::Reply;
using Json = nlohmann::json;

using FakeSession = testing::FakeSession;

// A record shaped like the API records: absent keys leave members alone,
// a wrong type throws with the key in front.
struct Small {
  // Stays 0 for a missing or null key, so "{}" reads as Small{}.
  std::int64_t count = 0;
  std::string name;
  friend bool operator==(Small const&, Small const&) = default;
};
// The JSON library finds this through argument-dependent lookup, so it has to stay in the
// namespace of Small.
void from_json(Json const& j, Small& s) {
  if (auto it = j.find("count"); it != j.end() && !it->is_null()) {
    // Checked by hand to give a fixed message: {"count":"3"} yields "count: type must be number,
    // but is string", which ReadsTypedRecords compares word for word.
    if (!it->is_number_integer()) throw std::runtime_error("count: type must be number, but is " + std::string(it->type_name()));
    s.count = it->get<std::int64_t>();
  }
  if (auto it = j.find("name"); it != j.end() && !it->is_null()) s.name = it->get<std::string>();
}

class ApiClientTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the client goes first, then the executor, and only
  // then the queue, session and server they use. Keep this order when adding members.
  ApiServer server;
  FakeSession session;
  testing::UiQueue ui;
  Executor executor{ui.poster(), 3};
  ApiClient client{executor, session, ApiConfig{server.url(), "key-1", "desktop/0.4.10 (linux)"}};

  // Makes an asynchronous call look synchronous: it sends, then runs the GUI queue on this thread
  // until the callback has stored a result. When no answer comes, the expectation fails and an
  // error with status -1 is returned, so the caller reports a mismatch and never reads an empty
  // optional.
  template <typename T>
  Result<T> callAndWait(sdk::Request request) {
    std::optional<Result<T>> got;
    // The token is a fresh one that nothing cancels, so the callback is not held back.
    client.call<T>(std::move(request), CancelToken(), [&](Result<T> r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
    return got ? std::move(*got) : Result<T>(Error{-1, "no answer", "", ""});
  }
};

// The four empty fields are the query, the JSON body, the content type and the raw body.
sdk::Request get(std::string path) { return sdk::Request{"GET", std::move(path), {}, {}, {}, {}}; }

TEST_F(ApiClientTest, TurnsAnswersIntoJsonOrErrors) {
  struct Case {
    std::string name;
    Reply reply;
    // An empty body counts as an empty object, while the text "null" stays a JSON null. An
    // unreadable body keeps its HTTP status, so plain text with 200 gives an error of status 200
    // and code "parse".
    Result<Json> expected;
  };
  std::vector<Case> const cases{
      {"object", Reply::json(200, R"({"a":1})"), Json{{"a", 1}}},
      {"no content", Reply::json(204, ""), Json::object()},
      {"empty 200", Reply::text(200, ""), Json::object()},
      {"null", Reply::json(200, "null"), Json(nullptr)},
      {"array", Reply::json(201, "[1,2]"), Json::array({1, 2})},
      {"plain text", Reply::text(200, "hello"), Error{200, "parse", "The server sent something unreadable", ""}},
      {"comment", Reply::json(200, "/* x */ {}"), Error{200, "parse", "The server sent something unreadable", ""}},
      {"html error", Reply::text(500, "<html>down</html>", "text/html"),
       Error{500, "http_500", "Something went wrong (500)", ""}},
      {"envelope", Reply::error(401, "UNAUTHORIZED", "Sign in first"), Error{401, "UNAUTHORIZED", "Sign in first", ""}},
      {"redirect", Reply::redirect(302, "/elsewhere"), Json{{"moved", true}}},
  };
  server.script("GET", "/elsewhere", Reply::json(200, R"({"moved":true})"));
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    // Clearing removed the redirect's destination too, so it is scripted anew for each case.
    server.script("GET", "/elsewhere", Reply::json(200, R"({"moved":true})"));
    server.script("GET", "/thing", c.reply);
    EXPECT_EQ(client.perform(get("/thing"), ""), c.expected);
  }
}

TEST_F(ApiClientTest, SendsItsHeadersAndBodies) {
  struct Case {
    std::string name;
    sdk::Request request;
    std::string token;
    std::string target, body;
    // An empty optional means that the header must be absent, not merely blank.
    std::optional<std::string> contentType, authorization;
  };
  sdk::Request json{"POST", "/pondles/{public_id}/reaction", {{"a", "b c"}}, Json{{"name", "héllo"}, {"n", 1}}, {}, {}};
  // The space here and the one in the query both become %20, giving
  // "/pondles/p%201/reaction?a=b%20c".
  json.setPathParam("{public_id}", "p 1");
  // The length is given because the bytes include a zero, at which a plain C string would end
  // after four bytes.
  sdk::Request raw{"PUT", "/profiles/me/avatar", {}, {}, "image/png", std::string("\x89PNG\0\x01", 6)};
  sdk::Request both = raw;
  // With both bodies set the JSON one is sent, and "application/json" replaces the request's own
  // "image/png".
  both.body = Json{{"x", true}};
  for (auto const& c : std::vector<Case>{
           {"plain get", get("/feeds/all"), "", "/feeds/all", "", std::nullopt, std::nullopt},
           {"json with token", json, "abc", "/pondles/p%201/reaction?a=b%20c", "{\"n\":1,\"name\":\"héllo\"}",
            "application/json", "Bearer abc"},
           {"raw body", raw, "", "/profiles/me/avatar", std::string("\x89PNG\0\x01", 6), "image/png", std::nullopt},
           {"json wins over raw", both, "", "/profiles/me/avatar", "{\"x\":true}", "application/json", std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    (void)client.perform(c.request, c.token);
    auto const seen = server.requests();
    // Stops the case here if nothing was sent, as the checks below index the first request.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.request.method);
    EXPECT_EQ(seen[0].target, c.target);
    // Object keys go out in sorted order, as nlohmann::json keeps them: "n" comes before "name"
    // although the request lists "name" first.
    EXPECT_EQ(seen[0].body, c.body);
    EXPECT_EQ(seen[0].header("X-API-Key"), "key-1");
    EXPECT_EQ(seen[0].header("X-Client"), "desktop/0.4.10 (linux)");
    EXPECT_EQ(seen[0].header("Accept"), "application/json");
    EXPECT_EQ(seen[0].header("Content-Type"), c.contentType);
    EXPECT_EQ(seen[0].header("Authorization"), c.authorization);
  }
}

TEST_F(ApiClientTest, UploadsGetTheLongTimeOut) {
  http::FakeClient fake;
  // A second client on a fake transport, since a time-out is not visible in what a server
  // receives.
  ApiClient faked{executor, session, ApiConfig{"http://api.test", "k", "c"}, fake};
  sdk::Request raw{"PUT", "/x", {}, {}, "image/png", "bytes"};
  sdk::Request both = raw;
  both.body = Json::object();
  sdk::Request plain{"POST", "/x", {}, Json::object(), {}, {}};
  for (auto const& r : {raw, both, plain}) (void)faked.perform(r, "");
  auto const sent = fake.requests();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].timeout, 180000ms);
  // The raw body alone decides: its presence gives 180 s even though the JSON body is the one
  // sent.
  EXPECT_EQ(sent[1].timeout, 180000ms);
  EXPECT_EQ(sent[2].timeout, 30000ms);
  EXPECT_EQ(sent[2].url, "http://api.test/x");
  EXPECT_TRUE(sent[2].followRedirects);
  EXPECT_EQ(sent[2].maxRedirects, 50);
}

TEST_F(ApiClientTest, RefusesWithoutSendingAndLogsOnlyAnswerFailures) {
  testing::CapturedLog log;
  // Methods are matched by case, so "get" is refused where "GET" would be sent.
  sdk::Request lower = get("/x");
  lower.method = "get";
  // The byte 0xff never occurs in UTF-8, so this body cannot be written as JSON text.
  sdk::Request badText{"POST", "/pondles", {}, Json{{"title", std::string("a\xff")}}, {}, {}};
  struct Case {
    sdk::Request request;
    Error error;
  };
  for (auto const& c : std::vector<Case>{
           {lower, {0, "method", "Unsupported method get", ""}},
           {badText, {0, "parse", "The request holds text that isn't valid UTF-8", ""}},
       }) {
    EXPECT_EQ(client.perform(c.request, "").error(), c.error);
  }
  EXPECT_TRUE(server.requests().empty());
  // Status 0 marks a call that got no answer; such refusals must not show up as answer failures.
  EXPECT_EQ(log.text().find("-> 0"), std::string::npos);

  server.script("DELETE", "/pondles/p1", Reply::text(500, "<html>"));
  sdk::Request del{"DELETE", "/pondles/p1", {{"q", "1"}}, {}, {}, {}};
  (void)client.perform(del, "");
  // The line holds the path without its query: "?q=1" would break the match.
  EXPECT_NE(log.text().find("[info] api: DELETE /pondles/p1 -> 500 http_500\n"), std::string::npos) << log.text();

  client.stop();
  EXPECT_TRUE(client.stopping());
  server.clearRequests();
  // The reply is an error of its own, so callers can tell closing from a broken network.
  EXPECT_EQ(client.perform(get("/feeds/all"), ""), Result<Json>(Error{0, "stopping", "Talvoro is closing", ""}));
  // Stopping is checked before the method, so even an unsupported one reports "stopping".
  EXPECT_EQ(client.perform(lower, "").error().code, "stopping");
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiClientTest, StopAbortsAnExchangeUnderWay) {
  Reply slow = Reply::json(200, "{}");
  // Longer than the ten seconds waited below, so only an abort can end the exchange in time.
  slow.delay = 20s;
  server.script("GET", "/slow", slow);
  // perform() blocks until it has an answer, so it needs a thread of its own while this one stops
  // the client.
  auto pending = std::async(std::launch::async, [&] { return client.perform(get("/slow"), ""); });
  while (server.requests().empty()) std::this_thread::sleep_for(1ms);
  // The server has seen the request by now, so this interrupts a running exchange. Called earlier,
  // it could refuse the request instead and give "stopping", not "network".
  client.stop();
  ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(pending.get().error().code, "network");
}

TEST_F(ApiClientTest, CallsCarryTheSessionTokenWhenThereIsOne) {
  struct Case {
    std::string name;
    FakeSession::State state;
    std::optional<Error> refreshError;
    // How often the session is asked for a token: a session that is signed out or still restoring
    // is not asked at all.
    int asked;
    std::optional<std::string> authorization;
  };
  for (auto const& c : std::vector<Case>{
           {"signed out", FakeSession::State::signedOut, std::nullopt, 0, std::nullopt},
           {"restoring", FakeSession::State::restoring, std::nullopt, 0, std::nullopt},
           {"signed in", FakeSession::State::signedIn, std::nullopt, 1, "Bearer tok"},
           {"refresh failed", FakeSession::State::signedIn, Error{0, "network", "", ""}, 1, std::nullopt},
       }) {
    SCOPED_TRACE(c.name);
    session.current = c.state;
    // A failed refresh does not fail the call: it goes out without an Authorization header, and
    // the server's answer is what the caller gets.
    session.failure = c.refreshError;
    session.requests = 0;
    server.clearRequests();
    server.clearScripts();
    server.script("GET", "/summary", Reply::error(401, "UNAUTHORIZED", "Sign in first"));
    auto const result = callAndWait<Json>(get("/summary"));
    EXPECT_EQ(result, Result<Json>(Error{401, "UNAUTHORIZED", "Sign in first", ""}));
    EXPECT_EQ(session.requests, c.asked);
    if (c.asked) {
      // Checked only when the session was asked, since the value could otherwise be left over from
      // an earlier case.
      EXPECT_EQ(session.lastMinimum, 60s);
    }
    // The 401 is handed on as it is, without a second try.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), c.authorization);
  }
}

TEST_F(ApiClientTest, SignedOutContinuationRunsBeforeWithAccessTokenReturns) {
  bool ran = false;
  client.withAccessToken([&](std::string token) { ran = token.empty(); }, 60);
  // Nothing drains the queue before this check, so a continuation posted to the GUI thread would
  // leave `ran` false.
  EXPECT_TRUE(ran);
}

TEST_F(ApiClientTest, ReadsTypedRecords) {
  struct Case {
    std::string name;
    Reply reply;
    // JSON that does not fit the record gives status 0 and the text of the exception, whereas a
    // body that is no JSON at all keeps the HTTP status 200.
    Result<Small> expected;
  };
  for (auto const& c : std::vector<Case>{
           {"fits", Reply::json(200, R"({"count":3,"name":"x","extra":[1]})"), Small{3, "x"}},
           {"no content", Reply::json(204, ""), Small{}},
           {"missing keys", Reply::json(200, "{}"), Small{}},
           {"wrong type", Reply::json(200, R"({"count":"3"})"), Error{0, "parse", "count: type must be number, but is string", ""}},
           {"not json", Reply::text(200, "hi"), Error{200, "parse", "The server sent something unreadable", ""}},
           {"server error", Reply::error(404, "NOT_FOUND", "Gone"), Error{404, "NOT_FOUND", "Gone", ""}},
       }) {
    SCOPED_TRACE(c.name);
    server.script("GET", "/small", c.reply);
    EXPECT_EQ(callAndWait<Small>(get("/small")), c.expected);
    server.clearScripts();
  }
  // For sdk::Empty an array, a number or no body will do, but a body that is present must still be
  // readable JSON.
  struct EmptyCase {
    Reply reply;
    bool ok;
  };
  for (auto const& c : std::vector<EmptyCase>{
           {Reply::json(200, "[1,2]"), true}, {Reply::json(204, ""), true}, {Reply::json(200, "7"), true},
           {Reply::text(200, "not json"), false}}) {
    server.script("POST", "/analytics/listen", c.reply);
    auto const r = callAndWait<sdk::Empty>(sdk::Request{"POST", "/analytics/listen", {}, Json::object(), {}, {}});
    EXPECT_EQ(r.ok(), c.ok) << c.reply.body;
    server.clearScripts();
  }
}

// Names, titles and messages from the service reach the program without
// control or bidirectional characters: "A<RLO>gnp.exe" would show and be read
// as "Aexe.png".
TEST_F(ApiClientTest, ServerTextArrivesWithoutControlOrBidirectionalCharacters) {
  struct Case {
    std::string name;
    Reply reply;
    // Escapes are resolved before the text is cleaned: the escaped U+001B goes, while the harmless
    // "[2J" behind it stays.
    Result<Small> expected;
  };
  for (auto const& c : std::vector<Case>{
           {"a record's text, raw", Reply::json(200, "{\"name\":\"A\u202Egnp.exe\"}"), Small{0, "Agnp.exe"}},
           {"a record's text, escaped", Reply::json(200, R"({"name":"A\u202egnp\u2066.exe\u0007\u001b[2J"})"),
            Small{0, "Agnp.exe[2J"}},
           {"a key", Reply::json(200, R"({"na\u2067me":"x","count":1})"), Small{1, "x"}},
           {"an error's message", Reply::error(404, "NOT_FOUND", "Gone\u202E\u0085 for good"),
            Error{404, "NOT_FOUND", "Gone for good", ""}},
           {"a validation message", Reply::json(400, R"({"error":{"code":"VALIDATION_ERROR","message":"m",)"
                                                   R"("details":{"fieldErrors":{"title":["Too\u2068 long"]}}}})"),
            Error{400, "VALIDATION_ERROR", "Title: Too long.", "title"}},
       }) {
    SCOPED_TRACE(c.name);
    server.script("GET", "/small", c.reply);
    // Keys are cleaned before the record looks them up, so "na", U+2067, "me" fills the name
    // member.
    EXPECT_EQ(callAndWait<Small>(get("/small")), c.expected);
    server.clearScripts();
  }
}

TEST_F(ApiClientTest, BadBodyTextReachesTheCallbackAsAnError) {
  // 0xc3 opens a two-byte character and "(" cannot continue it, so the text is not valid UTF-8.
  auto const r = callAndWait<Json>(sdk::Request{"POST", "/pondles", {}, Json{{"t", std::string("\xc3(")}}, {}, {}});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, "parse");
  // The error arrives through the callback like any other answer, yet nothing was sent.
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(ApiClientTest, CancelledCallsStillSendButNeverCallBack) {
  // Cancelled as soon as the call is made: the exchange still happens.
  {
    CancelToken token;
    bool called = false;
    client.call<Json>(get("/feeds/all"), token, [&](Result<Json>) { called = true; });
    token.cancel();
    // Polls the server because a cancelled call gives no sign of its own; up to 5000 rounds of at
    // least 1 ms.
    for (int i = 0; i < 5000 && server.requests().empty(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(server.requests().size(), 1u);
    // The condition is never true, so this spends the whole 100 ms running whatever arrives late.
    ui.drainUntil([] { return false; }, 100ms);
    EXPECT_FALSE(called);
  }
  // Cancelled while the answer waits for the GUI thread.
  {
    CancelToken token;
    bool called = false;
    client.call<Json>(get("/feeds/all"), token, [&](Result<Json>) { called = true; });
    // Waits until the answer is queued but does not run it, which leaves the gap to cancel in.
    ASSERT_TRUE(ui.waitFor(1));
    token.cancel();
    // The token has to be checked when the queued task runs; a check made only on queueing would
    // come too early.
    ui.drain();
    EXPECT_FALSE(called);
  }
}

TEST_F(ApiClientTest, PostSendsAndOnlyLogsAFailureAtDebugLevel) {
  testing::CapturedLog log;
  server.script("POST", "/analytics/listen", Reply::error(400, "BAD", "no"));
  client.post(sdk::Request{"POST", "/analytics/listen", {}, Json{{"pondle_id", "p1"}}, {}, {}});
  // post() takes no callback, so the log line is the sign that its answer was handled.
  ASSERT_TRUE(ui.drainUntil([&] { return log.text().find("[debug]") != std::string::npos; }));
  EXPECT_NE(log.text().find("[debug] api: POST /analytics/listen failed (400 BAD)"), std::string::npos) << log.text();
  EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(ApiClientTest, AnExchangeStillRunningWhenTheClientGoesFinishesWithoutIt) {
  // Under ASan an exchange that used the destroyed client is a heap
  // use-after-free: the transport reports progress throughout a transfer.
  std::promise<void> entered;
  std::promise<void> release;
  auto released = release.get_future().share();
  // The handler says that the exchange has begun and then holds it until the test lets go, by
  // which time the client is gone.
  http::FakeClient fake([&](http::Request const& request) {
    // A promise can be set only once, so this fake serves a single request.
    entered.set_value();
    released.wait();
    // Called after the client was destroyed, the moment at which a callback that used it would
    // touch freed memory.
    bool const goOn = request.progress ? request.progress(http::Progress{}) : true;
    return http::Response{goOn ? 200 : 0, {}, "{}", request.url, http::Failure::none, {}};
  });
  auto owned = std::make_unique<ApiClient>(executor, session, ApiConfig{"http://api.test", "k", "c"}, fake);
  std::optional<Result<Json>> got;
  owned->call<Json>(get("/a"), CancelToken(), [&](Result<Json> r) { got.emplace(std::move(r)); });
  // Without this wait the client could be destroyed before the exchange had started.
  entered.get_future().wait();
  // The exchange is still held here, so a destructor that waited for it to finish would hang the
  // test.
  owned.reset();
  release.set_value();
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  // The call was made with a token of its own, so its answer is delivered even without the client.
  EXPECT_TRUE(got->ok());
}

// A reply that outlives its view is bound to the client's own scope: once
// the client goes, an answer already waiting for the GUI thread is dropped
// (a reply bound to a token nothing cancels ran on, into what it captured).
TEST_F(ApiClientTest, RepliesBoundToTheClientAreDroppedOnceItGoes) {
  testing::CapturedLog log;
  server.script("POST", "/analytics/listen", Reply::error(400, "BAD", "no"));
  auto owned = std::make_unique<ApiClient>(executor, session, ApiConfig{server.url(), "key-1", "c"});
  bool called = false;
  // Bound to the client's own token, unlike the call in the test above, whose token nothing
  // cancels.
  owned->call<Json>(get("/feeds/all"), owned->lifetime(), [&](Result<Json>) { called = true; });
  owned->post(sdk::Request{"POST", "/analytics/listen", {}, Json{{"pondle_id", "p1"}}, {}, {}});
  // Both answers are now waiting, one from call() and one from post(), and neither has run.
  ASSERT_TRUE(ui.waitFor(2));
  owned.reset();
  ui.drain();
  EXPECT_FALSE(called);
  // post() is bound to the same scope, so its failure is dropped before it can be logged.
  EXPECT_EQ(log.text().find("/analytics/listen failed"), std::string::npos) << log.text();
  // Both requests did go out; only the handling of their answers was dropped.
  EXPECT_EQ(server.requests().size(), 2u);
}

// Every builder's request as the client sends it: none may be refused for
// its shape (a POST without a length got 400 from the service).
TEST_F(ApiClientTest, EveryEndpointsRequestIsAcceptedForItsShape) {
  for (auto const& c : sdk::endpoints::samples::everyRequest()) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    auto const result = client.perform(c.request, "token-1");
    // Other errors are accepted, as only the shape of the request is at issue: 400 and 411 would
    // blame the request, "network" the exchange.
    if (!result.ok()) {
      EXPECT_NE(result.error().status, 400) << result.error().message;
      EXPECT_NE(result.error().status, 411) << result.error().message;
      EXPECT_NE(result.error().code, "network");
    }
    auto const seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, c.method);
    EXPECT_EQ(seen[0].target, c.target);
    if (c.method == "POST" || c.method == "PUT" || c.method == "PATCH") {
      // This holds for an empty body as well, which must be announced with a length of "0".
      EXPECT_EQ(seen[0].header("Content-Length"), std::to_string(seen[0].body.size()));
    }
  }
}

// libcurl takes dot segments out of the path: ".." as a member id would turn
// a request about the member into one about its conversation or group.
TEST_F(ApiClientTest, DotSegmentIdsAreRefusedBeforeAnythingIsSent) {
  using namespace sdk::endpoints;
  struct Case {
    std::string name;
    sdk::Request request;
    bool refused;
  };
  for (auto const& c : std::vector<Case>{
           {"member ..", Bubbles::approveBubbleMember(sdk::BubbleId{"b1"}, sdk::UserId{".."}), true},
           {"member .", Bubbles::approveBubbleMember(sdk::BubbleId{"b1"}, sdk::UserId{"."}), true},
           {"group member ..", Conversations::removeGroupMember(sdk::ConversationId{42}, sdk::UserId{".."}), true},
           {"bubble ..", Bubbles::updateBubble(sdk::BubbleId{".."}, samples::bodySample<nlohmann::json>()), true},
           {"three dots", Bubbles::approveBubbleMember(sdk::BubbleId{"b1"}, sdk::UserId{"..."}), false},
           {"dots inside", Bubbles::approveBubbleMember(sdk::BubbleId{"b1"}, sdk::UserId{"a..b"}), false},
           {"encoded dots", Bubbles::approveBubbleMember(sdk::BubbleId{"b1"}, sdk::UserId{"%2E%2E"}), false},
       }) {
    SCOPED_TRACE(c.name);
    server.clearRequests();
    auto const result = client.perform(c.request, "token-1");
    if (c.refused) {
      ASSERT_FALSE(result.ok());
      // The refusal has its own code and leaves the request list empty, so no shortened path ever
      // reaches the server.
      EXPECT_EQ(result.error().code, "invalid");
      EXPECT_TRUE(server.requests().empty());
    } else {
      ASSERT_EQ(server.requests().size(), 1u);
      // Only an id that is exactly "." or ".." is refused; "..." and "a..b" are ordinary segments
      // and must arrive as they were built.
      EXPECT_EQ(server.requests()[0].target, c.request.target());
    }
  }
}

// A deeply nested answer once overflowed the stack when a record copied it;
// an answer too large to hold is refused the same way.
TEST_F(ApiClientTest, OverDeepOrOversizedAnswersAreParseErrors) {
  // nested(2) gives "[[]]". The brackets are balanced, so depth alone can make the text
  // unreadable.
  auto nested = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  Error const unreadable{200, "parse", "The server sent something unreadable", ""};
  struct Case {
    std::string name;
    Reply reply;
    // Empty where the answer must be accepted.
    std::optional<Error> expected;
  };
  for (auto const& c : std::vector<Case>{
           {"100000 levels", Reply::json(200, nested(100000)), unreadable},
           {"one past the limit", Reply::json(200, nested(kMaxJsonDepth + 1)), unreadable},
           {"at the limit", Reply::json(200, nested(kMaxJsonDepth)), std::nullopt},
           {"deep objects", Reply::json(200, [] {
              // Two rounds would give {"a":{"a":1}}, so the limit is shown to hold for objects as
              // well as arrays.
              std::string text;
              for (int i = 0; i < 50000; ++i) text += "{\"a\":";
              return text + "1" + std::string(50000, '}');
            }()), unreadable},
           {"past the size cap", Reply::json(200, "\"" + std::string(ApiClient::kMaxAnswerBytes, 'x') + "\""), unreadable},
       }) {
    SCOPED_TRACE(c.name);
    server.clearScripts();
    server.script("GET", "/thing", c.reply);
    // The oversized case is two bytes past the cap, since the quotes come on top of
    // kMaxAnswerBytes letters.
    auto const result = client.perform(get("/thing"), "");
    if (c.expected) {
      EXPECT_EQ(result, Result<Json>(*c.expected));
    } else {
      // The limit is inclusive: exactly kMaxJsonDepth levels still parse.
      EXPECT_TRUE(result.ok());
    }
  }
  // The error-body reader takes the same limit: a deep envelope is no envelope.
  server.clearScripts();
  // The code "X" and the message "m" are lost with the rest, and the error falls back to
  // "http_422" and the general wording.
  server.script("GET", "/thing", Reply::json(422, R"({"error":{"code":"X","message":"m","details":)" + nested(100000) + "}}"));
  EXPECT_EQ(client.perform(get("/thing"), ""), Result<Json>(Error{422, "http_422", "Something went wrong (422)", ""}));
}

}  // namespace
}  // namespace talvoro::api
