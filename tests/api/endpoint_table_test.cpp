/*
 * Checks the endpoint table from both ends. The first tests build calls and read their target,
 * body and route rules without sending anything, while the EndpointCalls tests pass calls through
 * an ApiClient to a local server. There the answer comes back through a queue that the test drains
 * itself, so a test has to wait on that queue before it reads a result.
 */
#include <gtest/gtest.h>

#include "api/api_client.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/CreatePlaylist.h"
#include "tests/support/fake_session.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/api_server.h"

namespace talvoro::sdk {
namespace {

namespace ep = endpoints;

// Every endpoint's method and target are in tests/api/endpoint_cases.h.

TEST(EndpointTable, EachValueIsEncodedWholeInItsOwnSegmentInOrder) {
  struct Case {
    Request request;
    std::string target;
  };
  // A value may not change the shape of the path: the slash in "p/1" becomes %2F and stays within
  // its segment. The value "{pondle_public_id}" is itself the text of the next placeholder, and
  // must not be taken for it when "x" is filled in. 9007199254740993 is 2^53 + 1, which a double
  // can't hold, so an id that passed through one would come out changed.
  for (auto const& c : std::vector<Case>{
           {ep::pondle(PondleId{"a/b c?d#e%f"}), "/pondles/a%2Fb%20c%3Fd%23e%25f"},
           {ep::pondle(PondleId{"caf\xC3\xA9"}), "/pondles/caf%C3%A9"},
           {ep::removePlaylistItem(PlaylistId{"list"}, PondleId{"p/1"}), "/playlists/list/items/p%2F1"},
           {ep::removePlaylistItem(PlaylistId{"{pondle_public_id}"}, PondleId{"x"}),
            "/playlists/%7Bpondle_public_id%7D/items/x"},
           {ep::deleteMessage(MessageId{9007199254740993}), "/messages/9007199254740993"},
           {ep::cancelGroupInvitation(ConversationId{-3}, UserId{"u 1"}), "/conversations/-3/invitations/u%201"},
       }) {
    EXPECT_EQ(c.request.target(), c.target);
  }
  auto const call = ep::removePlaylistItem(PlaylistId{"a"}, PondleId{"b"});
  // The endpoint keeps the pattern with its placeholders even after the values are filled in; only
  // target() shows the values.
  EXPECT_EQ(call.endpoint, "DELETE /playlists/{public_id}/items/{pondle_public_id}");
  EXPECT_EQ(call.method, "DELETE");
}

TEST(EndpointTable, QueryAndBodiesAreAddedToTheCall) {
  models::CreatePlaylist body;
  body.name = "Road";
  auto const created = ep::createPlaylist(body);
  // The whole object is compared, so a member left unset must be absent from the JSON, not sent as
  // null.
  EXPECT_EQ(created.body, (nlohmann::json{{"name", "Road"}}));
  auto const games = ep::games().withQuery("renderer", "1").withQuery("q", "a&b");
  // Left bare, the & in "a&b" would end q and start a parameter named b.
  EXPECT_EQ(games.target(), "/games?renderer=1&q=a%26b");
  auto const photo = ep::uploadOwnPhoto(RawBody{"image/png", "PNG"});
  EXPECT_EQ(photo.contentType, "image/png");
  EXPECT_EQ(photo.rawBody, "PNG");
  EXPECT_FALSE(photo.body);
}

// The route rules that keep a malformed declaration from compiling.
TEST(EndpointTable, MalformedPatternsAreRefused) {
  struct Pattern {
    std::string_view path;
    int placeholders;  // -1: refused
  };
  // Zero is a valid count, which is why refusal needs -1: "/summary" gives 0, "summary" without
  // its leading slash gives -1. Two placeholders may stand side by side, but one may not be empty,
  // nested, unclosed or span a slash.
  for (auto const& c : std::vector<Pattern>{
           {"/summary", 0},
           {"/playlists/{public_id}/items/{pondle_public_id}", 2},
           {"/a/{x}{y}", 2},
           {"", -1},
           {"summary", -1},
           {"/a/{x", -1},
           {"/a/x}", -1},
           {"/a/{}", -1},
           {"/a/{x/y}", -1},
           {"/a/{{x}}", -1},
           {"/a?b=1", -1},
           {"/a b", -1},
       }) {
    EXPECT_EQ(detail::placeholderCount(c.path), c.placeholders) << c.path;
  }
  for (std::string_view method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) EXPECT_TRUE(detail::knownMethod(method));
  // The match is exact, so lower case and a trailing space are both refused.
  for (std::string_view method : {"get", "HEAD", "", "GET "}) EXPECT_FALSE(detail::knownMethod(method)) << method;
}

// The members are built in the order they are declared, and the order matters: the executor needs
// the queue's poster, and the client needs the executor, the session and the server's url.
// Destruction runs in reverse, so the client goes before what it was given.
class EndpointCalls : public ::testing::Test {
 protected:
  localservice::ApiServer server;
  testing::FakeSession session{auth::AuthState::signedOut, std::nullopt};
  testing::UiQueue ui;
  Executor executor{ui.poster(), 2};
  api::ApiClient client{executor, session, api::ApiConfig{server.url(), "k", "desktop/0.4.10 (linux)"}};

  template <typename Answer>
  Result<Answer> callAndWait(Call<Answer> call) {
    std::optional<Result<Answer>> got;
    client.call(std::move(call), CancelToken(), [&](Result<Answer> r) { got.emplace(std::move(r)); });
    EXPECT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
    // When no answer came, the expectation above has already failed the test; the error with
    // status -1 gives the caller a Result to look at instead of an empty optional.
    return got ? std::move(*got) : Result<Answer>(Error{-1, "no answer", "", ""});
  }
};

// A member of the wrong type is in tests/api/api_records_test.cpp.
TEST_F(EndpointCalls, AnAnswerThatIsNotTheRecordIsAnErrorNamingTheEndpoint) {
  // The reply is a 200 marked as a success, so the error can only come from reading the number 7
  // as a username.
  server.script("GET", "/profiles/u1", localservice::Reply::json(200, R"({"success":true,"data":{"username":7}})"));
  auto const profile = callAndWait(ep::profile(UserId{"u1"}));
  ASSERT_FALSE(profile.ok());
  EXPECT_EQ(profile.error().code, "parse");
  EXPECT_EQ(profile.error().detail, "GET /profiles/{id}");
}

TEST_F(EndpointCalls, TheEndpointAndItsValuesApartGiveTheSameCall) {
  std::optional<Result<models::FollowCountsResponse>> got;
  client.call(ep::followCounts, {UserId{"u-ann"}}, CancelToken(), [&](Result<models::FollowCountsResponse> r) { got.emplace(r); });
  ASSERT_TRUE(ui.drainUntil([&] { return got.has_value(); }));
  ASSERT_TRUE(got->ok()) << got->error().message;
  EXPECT_EQ(got->value().data.follower_count, 2);
  // No reply is scripted in this test, so the count of 2 comes from the local service's own data.
  EXPECT_EQ(server.requests().back().target, "/follows/counts/u-ann");
}

TEST_F(EndpointCalls, ADotSegmentValueIsNeverSent) {
  // Percent-encoding leaves dots as they are, and URL handling that resolves "." and ".." would
  // turn the path into a different one. The call therefore has to fail before it is sent.
  for (char const* value : {".", ".."}) {
    auto const answer = callAndWait(ep::deleteComment(CommentId{value}));
    ASSERT_FALSE(answer.ok()) << value;
    EXPECT_EQ(answer.error().code, "invalid") << value;
  }
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace talvoro::sdk
