// The API's router: literal segments beat parameters whatever order routes
// are added in, a route answers its own method only, and what no route
// takes passes on; through the API server that is the data set's 404 as
// for any path the service does not know.
#include "tools/localservice/router.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "platform/http/http.h"
#include "tools/localservice/api_server.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;

// Fills in just the method and path, which is enough to ask the router directly without a server
// or a connection.
RecordedRequest asked(std::string method, std::string path) {
  RecordedRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  return request;
}

// A handler that answers with its own name and the parameters it got.
Router::Handler named(std::string name, std::vector<std::string> params = {}) {
  // Captures copies, because the router keeps the handler after `named` has returned and its
  // arguments are gone.
  return [name, params](RecordedRequest const&, PathParams const& path) {
    std::string body = name;
    // For example, `/bubbles/{id}` asked with `b-1` answers `/bubbles/{id} id=b-1`, so the body
    // shows both which route won and what it was given.
    for (auto const& param : params) body += " " + param + "=" + path[param];
    return Reply::text(200, body);
  };
}

TEST(LocalRouter, LiteralSegmentsWinWhateverTheOrderAdded) {
  struct Route {
    char const* method;
    char const* pattern;
    std::vector<std::string> params;
  };
  // Patterns overlap on purpose, so that several can match one path. Each route's pattern doubles
  // as its handler's name.
  std::vector<Route> const routes{
      {"GET", "/bubbles/{id}", {"id"}},
      {"GET", "/bubbles/mine", {}},
      {"GET", "/bubbles/{id}/feed", {"id"}},
      {"GET", "/profiles/{id}/{list}", {"id", "list"}},
      {"GET", "/profiles/me/{list}", {"list"}},
      {"GET", "/profiles/{id}/pins", {"id"}},
      {"DELETE", "/playlists/{id}/items/{pondle}", {"id", "pondle"}},
      {"PATCH", "/playlists/{id}/items/reorder", {"id"}},
      {"GET", "/", {}},
  };
  struct Case {
    std::string method, path;
    std::optional<std::string> answer;  // none: no route takes it
  };
  // `/profiles/me/pins` fits three patterns; segments count from the left, so the literal `me`
  // beats the later literal `pins`. For `/bubbles/mine/feed` the literal `mine` leads nowhere
  // further, and the router must fall back to `{id}` with `id=mine`. Under DELETE, `reorder` is an
  // ordinary parameter value, since the literal belongs to PATCH.
  std::vector<Case> const cases{
      {"GET", "/bubbles/mine", "/bubbles/mine"},
      {"GET", "/bubbles/b-1", "/bubbles/{id} id=b-1"},
      {"GET", "/bubbles/mine/feed", "/bubbles/{id}/feed id=mine"},
      {"GET", "/profiles/me/pins", "/profiles/me/{list} list=pins"},  // the first literal decides
      {"GET", "/profiles/u-1/pins", "/profiles/{id}/pins id=u-1"},
      {"GET", "/profiles/u-1/followers", "/profiles/{id}/{list} id=u-1 list=followers"},
      {"DELETE", "/playlists/pl1/items/reorder", "/playlists/{id}/items/{pondle} id=pl1 pondle=reorder"},
      {"PATCH", "/playlists/pl1/items/reorder", "/playlists/{id}/items/reorder id=pl1"},
      {"GET", "/", "/"},
      // The method decides before the pattern.
      {"POST", "/bubbles/mine", std::nullopt},
      {"PATCH", "/playlists/pl1/items/p-1", std::nullopt},
      // Unknown paths, other lengths, empty segments.
      {"GET", "/bubbles", std::nullopt},
      {"GET", "/bubbles/mine/feed/more", std::nullopt},
      {"GET", "/bubbles//feed", std::nullopt},
      {"GET", "/bubbles/mine/", std::nullopt},
      {"GET", "", std::nullopt},
  };
  for (bool const reversed : {false, true}) {
    // A new router for each pass, since adding the same route twice throws.
    Router router;
    auto order = routes;
    if (reversed) std::reverse(order.begin(), order.end());
    for (auto const& route : order) router.add(route.method, route.pattern, named(route.pattern, route.params));
    for (auto const& c : cases) {
      SCOPED_TRACE(c.method + " " + c.path + (reversed ? " (added in reverse)" : ""));
      auto const reply = router.answer(asked(c.method, c.path));
      // Stops before the body is compared if one side has an answer and the other has none. An
      // unexpected answer's body is printed to show which route took the request.
      ASSERT_EQ(reply.has_value(), c.answer.has_value()) << (reply ? reply->body : "");
      if (reply) {
        EXPECT_EQ(reply->body, *c.answer);
      }
    }
  }
}

TEST(LocalRouter, RefusesARouteTwiceAndMalformedPatterns) {
  Router router;
  router.add("GET", "/bubbles/{id}", named("a"));
  // The parameter's name does not make a route different: `{id}` and `{other}` match the same
  // paths. Another method or a literal in that place does, as the next two lines show.
  EXPECT_THROW(router.add("GET", "/bubbles/{other}", named("b")), std::logic_error);
  EXPECT_NO_THROW(router.add("POST", "/bubbles/{id}", named("c")));
  EXPECT_NO_THROW(router.add("GET", "/bubbles/mine", named("d")));
  // In turn: empty, no leading slash, a trailing slash, an empty segment. `std::invalid_argument`
  // is itself a `std::logic_error`, so this check is the narrower of the two.
  for (char const* pattern : {"", "bubbles", "/bubbles/", "/a//b"})
    EXPECT_THROW(router.add("GET", pattern, named("e")), std::invalid_argument) << pattern;
}

TEST(LocalRouter, AHandlerThatPassesLeavesTheRequestToWhatComesNext) {
  Router router;
  // The pattern matches, yet the handler returns no reply. A caller of `answer` therefore cannot
  // tell a handler that passed from a path without a route.
  router.add("GET", "/pondles/{id}/audio", [](RecordedRequest const&, PathParams const&) { return std::nullopt; });
  EXPECT_FALSE(router.answer(asked("GET", "/pondles/p-1/audio")).has_value());
}

// Goes over HTTP, so `target` may carry a query, which the server has to split off before
// matching.
http::Response send(ApiServer const& server, std::string method, std::string target) {
  http::Request request;
  request.method = std::move(method);
  request.url = server.url() + target;
  request.timeout = 10s;
  return http::defaultClient().perform(request);
}

TEST(LocalRouter, TheServerAnswersAWrongMethodOrAnUnknownPathWithNotFound) {
  // No route for `/zones` is added here, so its 200 comes from the data set beneath the routes.
  ApiServer server;
  server.on("GET", "/bubbles/{id}", named("bubble", {"id"}));
  server.on("GET", "/bubbles/mine", named("mine"));
  struct Case {
    std::string method, target;
    int status;
    std::string body;  // prefix of the answer's body
  };
  for (auto const& c : std::vector<Case>{
           {"GET", "/bubbles/mine", 200, "mine"},
           {"GET", "/bubbles/b-2?x=1", 200, "bubble id=b-2"},
           {"DELETE", "/bubbles/mine", 404, R"({"error":{"code":"NOT_FOUND","message":"Not found"})"},
           {"GET", "/bubbles/b-2/nothing", 404, R"({"error":{"code":"NOT_FOUND","message":"Not found"})"},
           // What the data set answers stays below the areas' routes.
           {"GET", "/zones", 200, R"({"data":{"pagination")"},
           {"POST", "/zones", 404, R"({"error":{"code":"NOT_FOUND")"},
       }) {
    SCOPED_TRACE(c.method + " " + c.target);
    auto const r = send(server, c.method, c.target);
    // True for the 404 cases too: it tells that an answer arrived, not that the status was a good
    // one.
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.status, c.status);
    // A body shorter than the prefix makes `substr` return less, so the comparison fails without
    // throwing.
    EXPECT_EQ(r.body.substr(0, c.body.size()), c.body);
  }
}

}  // namespace
}  // namespace talvoro::localservice
