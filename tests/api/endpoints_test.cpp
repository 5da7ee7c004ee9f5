#include <gtest/gtest.h>

#include "sdk/endpoints.h"
#include "tests/api/endpoint_cases.h"

namespace talvoro::sdk::endpoints {
namespace {

TEST(Endpoints, EveryBuilderFillsMethodTargetAndBody) {
  auto const cases = samples::everyEndpoint();
  ASSERT_EQ(cases.size(), 145u);  // one a line of the endpoint table
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.method, c.method);
    EXPECT_EQ(c.request.target(), c.target);
    EXPECT_EQ(c.request.body, c.body);
    EXPECT_EQ(c.request.rawBody.has_value(), c.raw);
    if (c.raw) {
      EXPECT_EQ(c.request.contentType, "image/png");
      EXPECT_EQ(c.request.rawBody, "PNG");
    } else {
      EXPECT_TRUE(c.request.contentType.empty());
    }
  }
}

TEST(Endpoints, QueryMembersAreSentOnlyWhenSetAndInRecordOrder) {
  struct Case {
    std::string name;
    Request request;
    std::string target;
  };
  Hangouts::ListHangoutsQuery hangouts;
  hangouts.offset = 10;
  hangouts.owner_id = "u1";
  hangouts.visibility = "public";
  Feeds::GetFollowingFeedQuery both;
  both.limit = 25;
  both.cursor = "c 1";
  for (auto const& c : std::vector<Case>{
           {"nothing set", Feeds::getFollowingFeed({}), "/feeds/following"},
           {"limit only", Feeds::getFollowingFeed({.cursor = {}, .limit = 25, .sort = {}}), "/feeds/following?limit=25"},
           {"cursor first", Feeds::getFollowingFeed(both), "/feeds/following?cursor=c%201&limit=25"},
           {"set out of order", Hangouts::listHangouts(hangouts), "/hangouts?visibility=public&owner_id=u1&offset=10"},
           {"negative and zero", Zones::listZones({.limit = -1, .offset = 0}), "/zones?limit=-1&offset=0"},
           {"empty text", Search::searchProfiles({.q = "", .limit = {}, .offset = {}}), "/search/profiles?q="},
           {"decimal ids", Messages::listMessages(42, {}), "/conversations/42/messages"},
           {"large id", Messages::deleteMessage(9007199254740993), "/messages/9007199254740993"},
       }) {
    EXPECT_EQ(c.request.target(), c.target) << c.name;
  }
}

// The search view sends q, limit and offset; the people picker q and limit.
// "q" leads every search request, an empty query included.
TEST(Endpoints, SearchSendsTheQueryFirstAndAlways) {
  struct Case {
    std::string name;
    Request request;
    std::string target;
  };
  for (auto const& c : std::vector<Case>{
           {"view, first page", Search::searchPondles({.q = "owl", .limit = 25, .offset = 0, .zone = {}, .sort = {}}),
            "/search/pondles?q=owl&limit=25&offset=0"},
           {"view, later page", Search::searchProfiles({.q = "night owl", .limit = 25, .offset = 25}),
            "/search/profiles?q=night%20owl&limit=25&offset=25"},
           {"view, bubbles", Search::searchBubbles({.q = "a&b", .limit = 25, .offset = 50, .sort = {}}),
            "/search/bubbles?q=a%26b&limit=25&offset=50"},
           {"picker", Search::searchProfiles({.q = "sam", .limit = 25, .offset = {}}), "/search/profiles?q=sam&limit=25"},
           {"picker, empty query", Search::searchProfiles({.q = "", .limit = 25, .offset = {}}),
            "/search/profiles?q=&limit=25"},
           {"nothing else set", Search::searchPondles({}), "/search/pondles?q="},
           {"bubbles, nothing else set", Search::searchBubbles({}), "/search/bubbles?q="},
       }) {
    EXPECT_EQ(c.request.method, "GET") << c.name;
    EXPECT_EQ(c.request.target(), c.target) << c.name;
    EXPECT_FALSE(c.request.body.has_value()) << c.name;
  }
}

}  // namespace
}  // namespace talvoro::sdk::endpoints
