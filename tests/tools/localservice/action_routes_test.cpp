// The requests of the further pondle actions and the playlist screens, built
// as the program builds them, against the local service in people mode.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/http/http.h"
#include "sdk/models/DeletedResponse.h"
#include "sdk/models/PinActionResponse.h"
#include "sdk/models/PlaylistDetailResponse.h"
#include "sdk/models/PlaylistItemActionResponse.h"
#include "sdk/models/PlaylistListResponse.h"
#include "sdk/models/PlaylistMembershipListResponse.h"
#include "sdk/models/PlaylistOkResponse.h"
#include "sdk/models/PlaylistResponse.h"
#include "sdk/models/PondleSuccessResponse.h"
#include "sdk/models/ReportReasonsResponse.h"
#include "sdk/models/ReportResponse.h"
#include "tests/tools/localservice/api_call.h"
#include "tests/tools/localservice/sign_in_by_code.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "ui/shell/add_to_playlist_rules.h"
#include "ui/shell/more_actions_rules.h"
#include "ui/playlists/playlist_rules.h"
#include "ui/shell/report_rules.h"

namespace talvoro::localservice {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// Sets neither a body nor path parameters. A path with a placeholder, such as
// "/pondles/{public_id}/pin", needs setPathParam before it is sent, while a path with the id
// already joined on can go as it is.
sdk::Request plain(std::string method, std::string path) {
  sdk::Request request;
  request.method = std::move(method);
  request.path = std::move(path);
  return request;
}

// gtest builds a new fixture for each test, so each one starts with its own service and demo set.
// A pondle or playlist deleted in one test is still there in the next.
class ActionRoutesTest : public ::testing::Test {
 protected:
  // Both users are signed in and looked up first, because idOf is what makes the service seed
  // them. Only then is the world changed, under its mutex, since the service shares it with the
  // threads that answer requests.
  ActionRoutesTest() {
    ann = signIn("ann@example.com");
    dee = signIn("dee@example.com");
    annId = idOf(ann);
    deeId = idOf(dee);
    std::lock_guard lock(service.world().mutex);
    auto& world = service.world();
    // A copy, so p-own keeps the other fields of p-1 while p-1 itself stays as it was. The demo
    // set must contain p-1, as the pointer is not checked here.
    json own = *world.pondle("p-1");
    own["public_id"] = "p-own";
    own["author"] = *world.profile(annId);
    own["visibility"] = "followers";
    world.pondles.push_back(own);
    // Takes the public id of the first bubble and falls back to its plain id when it has none.
    bubble = world.bubbles[0].value("public_id", world.bubbles[0].value("id", ""));
  }

  // For calls where the status matters, refusals above all: nothing is expected of the answer
  // here. Calls that must succeed go through read, which also expects 200 and parses the record.
  testing::ApiAnswer send(sdk::Request const& call, std::string const& bearer) {
    return testing::sendCall(service, call, bearer);
  }

  template <typename Model>
  Model read(sdk::Request const& call, std::string const& bearer) {
    return testing::readCall<Model>(service, call, bearer);
  }

  std::string signIn(std::string const& email) { return testing::signInByCode(service, email); }

  // The user behind a token, seen by the service (which also seeds them).
  std::string idOf(std::string const& token) {
    // Asks the world directly instead of over HTTP, with a request that holds just the
    // Authorization header. A token the world can't place gives an empty id.
    RecordedRequest request;
    request.headers = {{"Authorization", "Bearer " + token}};
    return service.world().caller(request).value_or("");
  }

  std::vector<std::string> names(std::vector<sdk::models::Playlist> const& lists) {
    std::vector<std::string> all;
    for (auto const& each : lists) all.push_back(each.name);
    return all;
  }

  LocalService service{LocalService::Options{.people = true}};
  std::string ann, dee, annId, deeId, bubble;
};

TEST_F(ActionRoutesTest, ReportsTakeOnlyActiveReasons) {
  auto const reasons = read<sdk::models::ReportReasonsResponse>(plain("GET", "/reports/reasons"), ann).data;
  // reasonsFor narrows the full list to those a person may pick for a pondle. Three remain, and
  // the next check shows that the service sent more than that, so the filtering happens on the
  // program's side.
  EXPECT_EQ(ui::reasonsFor(reasons, "pondle").size(), 3u);
  EXPECT_GT(reasons.size(), 3u);  // inactive ones and other kinds come too

  auto const sent = read<sdk::models::ReportResponse>(ui::reportRequest("pondle", "p-2", 2, " x "), ann);
  EXPECT_EQ(sent.data.status, "open");
  // Each row spoils one thing in a report that would otherwise be taken. A failure prints only the
  // reason, which is 1 in both of the last rows; the expected status, 400 or 401, tells those two
  // apart.
  const struct {
    std::int64_t reason;
    std::string kind;
    std::string bearer;
    int status;
  } refused[] = {
      {99, "pondle", ann, 400},   // unknown
      {3, "pondle", ann, 400},    // no longer in use
      {1, "planet", ann, 400},    // not a kind of target
      {1, "pondle", "", 401},     // signed out
  };
  for (auto const& c : refused) {
    EXPECT_EQ(send(ui::reportRequest(c.kind, "p-2", c.reason, ""), c.bearer).status, c.status) << c.reason;
  }
}

TEST_F(ActionRoutesTest, OnlyTheAuthorEditsAndPinsAndTheBubblesModeratorAlsoDeletes) {
  // The spaces around the title are there to be trimmed: the edited pondle must come back as
  // "Lake". selectionTouched marks the audience as picked by the user.
  ui::PondleEditInput input{.title = " Lake ", .selection = 2, .selectionTouched = true};
  sdk::models::Pondle own;
  own.public_id = "p-own";
  own.visibility = "followers";
  auto const edit = ui::pondleEditRequest(own, input);
  // The builder may return no request, so this has to hold before *edit is used below.
  ASSERT_TRUE(edit);
  // The same request goes out twice and only the token differs, so the 403 can come from nothing
  // but who is asking.
  EXPECT_EQ(send(*edit, dee).status, 403);
  auto const edited = read<sdk::models::PondleSuccessResponse>(*edit, ann).data;
  EXPECT_EQ(edited.title, "Lake");

  auto pin = plain("POST", "/pondles/{public_id}/pin");
  pin.setPathParam("{public_id}", "p-own");
  EXPECT_TRUE(read<sdk::models::PinActionResponse>(pin, ann).data.is_pinned);

  auto const remove = [](std::string const& id) {
    auto call = plain("DELETE", "/pondles/{public_id}");
    call.setPathParam("{public_id}", id);
    return call;
  };
  // The order carries the meaning. Dee is refused while the pondle still exists, Ann then deletes
  // it, and her second try finds nothing, hence 404 instead of 403.
  EXPECT_EQ(send(remove("p-own"), dee).status, 403);
  EXPECT_TRUE(read<sdk::models::DeletedResponse>(remove("p-own"), ann).data.deleted);
  EXPECT_EQ(send(remove("p-own"), ann).status, 404);

  // Every new user moderates the first bubble, where another person posted.
  std::string const inBubble = "p-in-" + bubble;
  {
    // The braces end the lock before the next request, so the test doesn't hold the world's mutex
    // while it waits for an answer over HTTP.
    std::lock_guard lock(service.world().mutex);
    auto const* pondle = service.world().pondle(inBubble);
    ASSERT_NE(pondle, nullptr);
    EXPECT_NE((*pondle)["author"]["id"], annId);
  }
  EXPECT_EQ(send(remove("p-2"), ann).status, 403);  // not in a bubble, not theirs
  // Ann is not the author, as checked above, so this success rests on her being the bubble's
  // moderator. The refusal for p-2 just before shows that the role doesn't reach outside the
  // bubble.
  EXPECT_TRUE(read<sdk::models::DeletedResponse>(remove(inBubble), ann).data.deleted);
}

TEST_F(ActionRoutesTest, EditRefusesBlankTitlesAndUnknownAudiences) {
  // The inner braces build a JSON object, so the first body is {"title":"  "}. Each body has a
  // single field, which also shows that a PATCH need not repeat the others.
  const struct {
    json body;
    int status;
  } cases[] = {
      {{{"title", "  "}}, 400},
      {{{"visibility", "friends"}}, 400},
      {{{"visibility", "authenticated"}}, 200},
  };
  for (auto const& c : cases) {
    auto call = plain("PATCH", "/pondles/p-own");
    call.body = c.body;
    EXPECT_EQ(send(call, ann).status, c.status) << c.body.dump();
  }
}

TEST_F(ActionRoutesTest, NewUsersMeetTheirDemoPlaylists) {
  auto list = plain("GET", "/profiles/{id}/playlists");
  list.setPathParam("{id}", annId);
  auto const mine = read<sdk::models::PlaylistListResponse>(list, ann).data.items;
  // Must stop the test when it fails, as the lines below index up to mine[2].
  ASSERT_EQ(mine.size(), 4u);
  EXPECT_EQ(mine[0].item_count, 5);
  std::vector<std::string> audiences;
  for (auto const& each : mine) audiences.push_back(each.visibility);
  EXPECT_EQ(audiences, (std::vector<std::string>{"public", "private", "public", "friends"}));
  EXPECT_EQ(mine[2].item_count, 0);
  EXPECT_TRUE(mine[0].is_owner);

  // Others see the public ones only, and a private one not even by its id.
  auto const seen = read<sdk::models::PlaylistListResponse>(list, dee).data.items;
  // Of Ann's four playlists Dee gets the first and the third. The private one and the one for
  // friends are both left out, and the order stays the same.
  EXPECT_EQ(names(seen), (std::vector<std::string>{"Road trips", "Later"}));
  EXPECT_FALSE(seen[0].is_owner);
  // 404 and not 403, so the answer doesn't tell Dee that the playlist exists.
  EXPECT_EQ(send(plain("GET", "/playlists/" + mine[1].public_id), dee).status, 404);

  // Another person's public playlist, for everyone.
  std::string other;
  {
    std::lock_guard lock(service.world().mutex);
    other = service.world().profiles[0].value("id", "");
  }
  auto theirs = plain("GET", "/profiles/{id}/playlists");
  theirs.setPathParam("{id}", other);
  EXPECT_EQ(names(read<sdk::models::PlaylistListResponse>(theirs, ann).data.items),
            std::vector<std::string>{"Favourites"});
}

TEST_F(ActionRoutesTest, PlaylistLifeFromMakingToDeleting) {
  ui::PlaylistFormInput form{.name = " Mix ", .description = " "};
  // A null playlist makes the form request a creation; further down the same function gets &made
  // and builds an edit. With no selection set, the new playlist comes out public.
  auto const made = read<sdk::models::PlaylistResponse>(*ui::playlistFormRequest(nullptr, form), ann).data;
  EXPECT_EQ(made.name, "Mix");
  EXPECT_EQ(made.visibility, "public");

  // Membership, as the add-to-playlist checklist sends it.
  auto memberships = plain("GET", "/pondles/{pondle_public_id}/playlists");
  memberships.setPathParam("{pondle_public_id}", "p-2");
  auto rows = read<sdk::models::PlaylistMembershipListResponse>(memberships, ann).data.items;
  // Ann's four demo playlists and the new one, which comes last. That is why rows[4] stands for
  // "Mix" in the calls below.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[0].contains);  // Road trips holds the first five
  EXPECT_FALSE(rows[4].contains);
  // Leaves the playlist as p-2, p-1, p-3. Taking p-1 out afterwards gives a count of 2 and the
  // order p-2, p-3, from which the reordering starts.
  for (std::string id : {"p-2", "p-1", "p-3"}) {
    auto const added = read<sdk::models::PlaylistItemActionResponse>(ui::membershipRequest(rows[4], id, true), ann);
    EXPECT_TRUE(added.data.ok);
  }
  // The playlist is still public, so Dee may know of it and gets 403. Once it is private the same
  // person gets 404.
  EXPECT_EQ(send(ui::membershipRequest(rows[4], "p-2", true), dee).status, 403);
  EXPECT_EQ(read<sdk::models::PlaylistItemActionResponse>(ui::membershipRequest(rows[4], "p-1", false), ann)
                .data.item_count,
            2);
  EXPECT_EQ(send(ui::membershipRequest(rows[4], "p-1", false), ann).status, 404);

  // Reordering takes only the playlist's own pondles, each once.
  EXPECT_EQ(send(ui::reorderRequest(made.public_id, {"p-3"}), ann).status, 400);
  // Has the right length but names p-3 twice and p-2 not at all, so comparing counts alone would
  // let it through. The call before it is simply too short.
  EXPECT_EQ(send(ui::reorderRequest(made.public_id, {"p-3", "p-3"}), ann).status, 400);
  // Moves the entry at index 1 up by one place, turning p-2, p-3 into p-3, p-2. The detail read
  // below must then show p-3 first.
  auto const move = ui::movePondle({"p-2", "p-3"}, 1, -1);
  EXPECT_TRUE(read<sdk::models::PlaylistOkResponse>(ui::reorderRequest(made.public_id, move.order), ann).data.ok);
  auto const detail = read<sdk::models::PlaylistDetailResponse>(plain("GET", "/playlists/" + made.public_id), ann).data;
  ASSERT_EQ(detail.items.size(), 2u);
  EXPECT_EQ(detail.items[0].public_id, "p-3");
  ASSERT_TRUE(detail.owner);
  EXPECT_EQ(detail.owner->id, annId);
  EXPECT_TRUE(detail.playlist.is_owner);

  // Editing: the owner only, and a name is never blanked.
  ui::PlaylistFormInput rename{.name = "Morning mix", .description = "Coffee", .selection = 2,
                               .selectionTouched = true};
  // The edit must be built and sent in this order: Dee's 403 needs the playlist to be still
  // public, and Ann's edit then makes it private.
  auto const edit = *ui::playlistFormRequest(&made, rename);
  EXPECT_EQ(send(edit, dee).status, 403);
  auto const edited = read<sdk::models::PlaylistResponse>(edit, ann).data;
  EXPECT_EQ(edited.name, "Morning mix");
  EXPECT_EQ(edited.visibility, "private");
  // Written by hand instead of through playlistFormRequest, so the service's own check of the name
  // is what answers.
  auto blankName = plain("PATCH", "/playlists/" + made.public_id);
  blankName.body = json{{"name", " "}};
  EXPECT_EQ(send(blankName, ann).status, 400);
  EXPECT_EQ(send(plain("GET", "/playlists/" + made.public_id), dee).status, 404);  // private now

  // 404 here, though Dee's edit above got 403: the playlist has turned private in between, and to
  // her it no longer exists.
  EXPECT_EQ(send(plain("DELETE", "/playlists/" + made.public_id), dee).status, 404);
  EXPECT_TRUE(read<sdk::models::PlaylistOkResponse>(plain("DELETE", "/playlists/" + made.public_id), ann).data.ok);
  EXPECT_EQ(send(plain("GET", "/playlists/" + made.public_id), ann).status, 404);
}

TEST_F(ActionRoutesTest, ADeletedPondleLeavesEveryPlaylist) {
  // Put into the service directly, without a request, with p-own first. Deleting p-own must take
  // that entry out while the playlist and its other pondle stay.
  auto const id = service.actionRoutes->addPlaylist(annId, "Own", "public", {"p-own", "p-1"});
  auto call = plain("DELETE", "/pondles/p-own");
  EXPECT_EQ(send(call, ann).status, 200);
  EXPECT_EQ(service.actionRoutes->playlist(id)->items, std::vector<std::string>{"p-1"});
}

}  // namespace
}  // namespace talvoro::localservice
