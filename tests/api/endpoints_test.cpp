/*
 * Holds the endpoint builders to their signatures and their output. The static assertions fail the
 * build when a call with the wrong body or id becomes possible, and the tests compare the method,
 * target and body of finished requests, none of which is sent. Both forms of an endpoint are
 * covered: the table rows, named directly, and the builders grouped under names such as Playlists
 * and Search.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>

#include "sdk/endpoints.h"
#include "sdk/models/MuteConversationRequest.h"
#include "tests/api/endpoint_cases.h"

namespace talvoro::sdk::endpoints {
namespace {

// What must not compile: a body of another record, or JSON that would
// convert to the record; a body where none goes, or none where one does; two
// ids swapped, an id of another kind, or a bare string or number for an id.
template <typename Body>
concept InvitesWith = requires(Body const& body) { Bubbles::inviteBubbleMember(BubbleId{"b"}, body); };
// The body's type has to be a template parameter: only then does a call that doesn't fit make the
// concept false instead of stopping the compile.
template <typename Body>
concept MutesWith = requires(Body const& body) { Conversations::muteConversation(ConversationId{1}, body); };

// is_invocable allows implicit conversions, so each refusal below also shows that no conversion
// makes the call fit. Making an id's constructor implicit, for one, would let the std::string and
// std::int64_t cases through and break the build here.
static_assert(std::is_invocable_v<decltype(createPlaylist), models::CreatePlaylist>);
static_assert(!std::is_invocable_v<decltype(createPlaylist), models::CreateBubble>);
static_assert(!std::is_invocable_v<decltype(createPlaylist), nlohmann::json>);
static_assert(!std::is_invocable_v<decltype(createPlaylist)>);
static_assert(!std::is_invocable_v<decltype(summary), models::CreatePlaylist>);
static_assert(std::is_invocable_v<decltype(uploadOwnPhoto), RawBody>);
static_assert(!std::is_invocable_v<decltype(uploadOwnPhoto), models::UpdatePhotoDescription>);
static_assert(std::is_invocable_v<decltype(removePlaylistItem), PlaylistId, PondleId>);
// Both ids can be written from a string, so only their separate types catch a swap.
static_assert(!std::is_invocable_v<decltype(removePlaylistItem), PondleId, PlaylistId>);
static_assert(!std::is_invocable_v<decltype(pondle), PlaylistId>);
static_assert(!std::is_invocable_v<decltype(pondle), std::string>);
static_assert(!std::is_invocable_v<decltype(getConversation), std::int64_t>);
static_assert(!std::is_invocable_v<decltype(getConversation), MessageId>);
// The same refusals for the grouped builders, which have signatures of their own.
static_assert(!std::is_invocable_v<decltype(Playlists::removePlaylistItem), PondleId, PlaylistId>);
static_assert(!std::is_invocable_v<decltype(Bubbles::approveBubbleMember), UserId, BubbleId>);
static_assert(!std::is_invocable_v<decltype(Conversations::removeGroupMember), std::int64_t, UserId>);
static_assert(InvitesWith<models::InviteBubbleMember>);
static_assert(!InvitesWith<models::CreateBubble>);
static_assert(!InvitesWith<nlohmann::json>);
// This body is one the caller writes as JSON, so the rule is the reverse of the one for
// invitations: JSON is accepted and the record is refused.
static_assert(MutesWith<nlohmann::json>);
static_assert(!MutesWith<models::MuteConversationRequest>);

TEST(Endpoints, EveryBuilderAndEveryTableRowFillMethodTargetAndBody) {
  auto cases = samples::everyBuilder();
  // Rows join the builders' cases in one list, so both forms go through the same checks.
  for (auto& row : samples::everyRow()) cases.push_back(std::move(row));
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.request.method, c.method);
    EXPECT_EQ(c.request.target(), c.target);
    // Both sides are optionals, so a case without a body also requires the request to have none;
    // an empty JSON object would fail.
    EXPECT_EQ(c.request.body, c.body);
    EXPECT_EQ(c.request.rawBody.has_value(), c.raw);
    if (c.raw) {
      EXPECT_EQ(c.request.contentType, "image/png");
      // Comparing the optional itself with the text makes a missing raw body a failed expectation,
      // not a read of an empty optional.
      EXPECT_EQ(c.request.rawBody, "PNG");
    } else {
      // A content type goes with raw bodies only; a request with a JSON body, or with none, leaves
      // it empty.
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
  // The members are set in the reverse of the order expected in the target, where visibility comes
  // first and offset last. The query below likewise sets limit before cursor.
  Hangouts::ListHangoutsQuery hangouts;
  hangouts.offset = 10;
  hangouts.owner_id = "u1";
  hangouts.visibility = "public";
  Feeds::GetFollowingFeedQuery both;
  both.limit = 25;
  both.cursor = "c 1";
  // Whether a member is sent depends on its being set, not on its value: offset 0 gives
  // "offset=0", limit -1 is passed on unchanged, and an empty q still gives "q=". A test for zero
  // or empty text in the builders would drop these.
  for (auto const& c : std::vector<Case>{
           {"nothing set", Feeds::getFollowingFeed({}), "/feeds/following"},
           {"limit only", Feeds::getFollowingFeed({.cursor = {}, .limit = 25, .sort = {}}), "/feeds/following?limit=25"},
           {"cursor first", Feeds::getFollowingFeed(both), "/feeds/following?cursor=c%201&limit=25"},
           {"set out of order", Hangouts::listHangouts(hangouts), "/hangouts?visibility=public&owner_id=u1&offset=10"},
           {"negative and zero", Zones::listZones({.limit = -1, .offset = 0}), "/zones?limit=-1&offset=0"},
           {"empty text", Search::searchProfiles({.q = "", .limit = {}, .offset = {}}), "/search/profiles?q="},
           {"decimal ids", Messages::listMessages(ConversationId{42}, {}), "/conversations/42/messages"},
           {"large id", Messages::deleteMessage(MessageId{9007199254740993}), "/messages/9007199254740993"},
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
  // The first page sets offset to 0 and so sends "&offset=0", while the picker leaves offset unset
  // and sends none. With nothing set at all, the target still ends in "?q=".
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
