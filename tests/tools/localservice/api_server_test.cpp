/*
 * Starts an ApiServer and talks to it over HTTP with the program's own client, to check scripted
 * replies, the answers given where nothing is scripted, and the record of what arrived. A test
 * scripts replies by method and decoded path, sends its requests, then compares status and body.
 * The second test is about timing: answers that come late, in pieces, or too late for the client.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "tools/localservice/api_server.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;

http::Response send(ApiServer const& server, std::string method, std::string target,
                    std::optional<std::string> body = std::nullopt) {
  http::Request request;
  request.method = std::move(method);
  request.url = server.url() + target;
  request.body = std::move(body);
  request.headers = {{"X-Client", "test"}};
  request.timeout = 10s;
  return http::defaultClient().perform(request);
}

TEST(LocalApi, RecordsRequestsAndPlaysScriptsInOrder) {
  ApiServer server;
  Reply once = Reply::error(503, "BUSY", "Try later");
  // Used up by the first POST. The second script for the same path has no limit set, so it answers
  // both later ones: 503, 201, 201.
  once.times = 1;
  server.script("POST", "/pondles/a b", once);
  server.script("POST", "/pondles/a b", Reply::json(201, R"({"ok":1})"));
  server.script("GET", "/odd", Reply::text(200, "<html>"));
  // The client hands the 302 back instead of following it. The seven rows below therefore make
  // exactly seven recorded requests, and /feeds/all is reached only by its own row.
  server.script("GET", "/moved", Reply::redirect(302, "/feeds/all"));

  struct Case {
    std::string method, target;
    int status;
    std::string body;  // prefix of the answer's body
  };
  for (auto const& c : std::vector<Case>{
           {"POST", "/pondles/a%20b?x=1", 503, R"({"error":{"code":"BUSY","message":"Try later"},"success":false})"},
           {"POST", "/pondles/a%20b", 201, R"({"ok":1})"},
           {"POST", "/pondles/a%20b", 201, R"({"ok":1})"},
           {"GET", "/odd", 200, "<html>"},
           {"GET", "/moved", 302, ""},
           {"GET", "/nowhere", 404, R"({"error":{"code":"NOT_FOUND")"},
           {"GET", "/feeds/all", 200, R"({"data":{"has_more":false,"items":[{)"}}) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto const r = send(server, c.method, c.target, c.method == "POST" ? std::optional<std::string>("{}") : std::nullopt);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.status, c.status);
    // Compares just the beginning, so a row may give a short prefix of a long answer. An empty
    // string accepts whatever body comes.
    EXPECT_EQ(r.body.substr(0, c.body.size()), c.body);
  }
  auto const seen = server.requests();
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0].target, "/pondles/a%20b?x=1");
  EXPECT_EQ(seen[0].path, "/pondles/a b");
  EXPECT_EQ(seen[0].body, "{}");
  EXPECT_EQ(seen[0].header("x-client"), "test");
}

TEST(LocalApi, DelaysAndSlowBodiesArrive) {
  ApiServer server;
  Reply slow = Reply::json(200, R"({"items":[1,2,3,4,5,6]})");
  // The body is 23 bytes long, so it leaves in six pieces, the last of three bytes. Parsing it
  // whole shows that the client joined them.
  slow.chunkSize = 4;
  slow.chunkPause = 5ms;
  slow.delay = 20ms;
  server.script("GET", "/slow", slow);
  auto const r = send(server, "GET", "/slow");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(nlohmann::json::parse(r.body)["items"].size(), 6u);

  // A delay longer than the client waits ends in its time-out; stopping the
  // server does not wait for the delay.
  Reply stuck = Reply::json(200, "{}");
  stuck.delay = 60s;
  server.script("GET", "/stuck", stuck);
  http::Request request;
  request.url = server.url() + "/stuck";
  request.timeout = 100ms;
  EXPECT_EQ(http::defaultClient().perform(request).failure, http::Failure::timedOut);
}

}  // namespace
}  // namespace talvoro::localservice
