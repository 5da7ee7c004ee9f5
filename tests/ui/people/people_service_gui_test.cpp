// The people pages against the whole local service with the demo people a new
// user meets, the way a person tries them: edit the profile, send, describe
// and remove a photo, ask to follow someone who approves followers, block
// and unblock, page followers, answer follow requests and unpin. No request
// may meet a missing route.
#include <gtest/gtest.h>
#include <wx/testing.h>

#include "api/api_client.h"
#include "kit/form_dialog.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/PinActionResponse.h"
#include "tests/support/view_fixture.h"
#include "tests/ui/people/people_fixture.h"
#include "ui/people/follow_list_view.h"
#include "ui/people/follow_requests_view.h"
#include "ui/people/profile_view.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using testing::choose;
using testing::ExpectBox;
using testing::TypeText;
using testing::WithForm;

// Runs the real views against the local service with its demo people. The tests wait by pumping
// events until a text or state appears, and each wait has to cover everything the next step reads.
class PeopleServiceTest : public talvoro::testing::ViewTest {
 protected:
  PeopleServiceTest() : ViewTest(peopleMode()) {}
  // Runs after each test and looks at all its requests, so a call to an unknown route fails even
  // if the page coped with it. This body runs before the base class is torn down, which is why the
  // service is still there to ask.
  ~PeopleServiceTest() override {
    for (auto const& request : service.api.requests())
      EXPECT_NE(request.status, 404) << request.method << " " << request.target;
  }

  // Static because its result is needed to construct the base class, before this object's own part
  // exists.
  static localservice::LocalService::Options peopleMode() {
    localservice::LocalService::Options options;
    options.people = true;
    return options;
  }

  ProfileView* openProfile(std::string const& id) {
    auto* view = push(new ProfileView(stack, context, id));
    // The last thing to wait for depends on whose page it is: the relationship on another
    // person's, the photos on the own one. Waiting for the wrong one would run into the timeout.
    bool const other = id != userId;
    EXPECT_TRUE(pumpUntil([&] {
      return view->detail && view->counts && (other ? view->relationship.has_value() : view->ownPhotos.has_value());
    }));
    settle();
    return view;
  }
  // The key must name a button the page has, as the pointer found is used unchecked.
  static std::string label(ProfileView* view, std::string const& key) {
    return view->buttons[key]->GetLabel().utf8_string();
  }
  static std::string summary(ProfileView* view) { return view->textboxes["summary"]->GetValue().utf8_string(); }
  bool has(std::string const& text) { return saidText(text); }
};

TEST_F(PeopleServiceTest, FollowingSomeoneWhoApprovesBlockingAndUnblocking) {
  signIn();
  auto* cy = openProfile("u-cy");
  EXPECT_EQ(label(cy, "follow"), "Request to follow");
  EXPECT_TRUE(cy->buttons["message"]->IsShown());

  // The call picks its request from the status shown at that moment: the first one asks to follow,
  // the second, with the request pending, takes it back. The wait between them is therefore
  // needed.
  cy->toggleFollow();
  ASSERT_TRUE(pumpUntil([&] { return label(cy, "follow") == "Cancel follow request"; }));
  EXPECT_TRUE(has("Follow request sent"));
  cy->toggleFollow();
  ASSERT_TRUE(pumpUntil([&] { return label(cy, "follow") == "Request to follow"; }));
  EXPECT_TRUE(has("Follow request cancelled"));

  auto more = cy->makeMoreMenu();
  // The macro answers the modal box, which would otherwise block the test, and fails if no box
  // opens.
  wxTEST_DIALOG(choose(*more, wxString::FromUTF8("&Block…")), ExpectBox(wxID_OK, nullptr));
  // Waits for the spoken text and for the state, since the checks below read buttons that follow
  // from the relationship.
  ASSERT_TRUE(pumpUntil([&] { return has("Blocked Cy Moreno") && cy->relationship && cy->relationship->is_blocked; }));
  settle();
  EXPECT_FALSE(cy->buttons["follow"]->IsShown());
  EXPECT_FALSE(cy->buttons["message"]->IsShown());
  EXPECT_NE(summary(cy).find("You've blocked this person"), std::string::npos);

  // The menu has to be made again: the old one was built before the block and still offers Block.
  more = cy->makeMoreMenu();
  wxTEST_DIALOG(choose(*more, wxString::FromUTF8("Un&block…")), ExpectBox(wxID_OK, nullptr));
  ASSERT_TRUE(pumpUntil([&] { return has("Unblocked Cy Moreno") && cy->relationship && !cy->relationship->is_blocked; }));
  settle();
  EXPECT_TRUE(cy->buttons["follow"]->IsShown());
  EXPECT_EQ(summary(cy).find("You've blocked this person"), std::string::npos);
}

TEST_F(PeopleServiceTest, EditingTheProfileAndThePhotoOnTheOwnPage) {
  signIn();
  auto* me = openProfile(userId);
  EXPECT_NE(me->getTitle(), "Profile");
  EXPECT_NE(summary(me).find(" (you)"), std::string::npos);
  EXPECT_TRUE(me->buttons["photo"]->IsShown());

  // Ann Lee of the demo people has the user name "ann" already.
  wxTEST_DIALOG(me->editOwnProfile(), WithForm([&](kit::FormDialog* dialog) {
                  dialog->body->textboxes["username"]->ChangeValue("ann");
                  // The first try is refused because the name is taken. The dialog stays open, and
                  // the focus goes to the refused field.
                  dialog->submit();
                  pumpUntil([&] { return !dialog->isBusy(); });
                  EXPECT_EQ(wxWindow::FindFocus(), dialog->body->textboxes["username"]);
                  // Corrects the name in the same dialog and adds a bio, so the second try must
                  // work after a refusal.
                  dialog->body->textboxes["username"]->ChangeValue("ann_listens");
                  dialog->body->textboxes["bio"]->ChangeValue("Birds at dawn");
                  dialog->submit();
                  pumpUntil([&] { return !dialog->isBusy(); });
                  return wxID_OK;
                }));
  ASSERT_TRUE(pumpUntil([&] { return has("Profile updated"); }));
  EXPECT_NE(summary(me).find("@ann_listens (you)"), std::string::npos) << summary(me);
  EXPECT_NE(summary(me).find("\n\nBirds at dawn"), std::string::npos);

  // The explicit length of 13 covers the eight bytes of the PNG signature and the five letters
  // after it.
  me->sendPhoto(ChosenPhoto{"image/png", std::string("\x89PNG\r\n\x1a\nphoto", 13)});
  ASSERT_TRUE(pumpUntil([&] { return has("Photo sent for review"); }));
  // The spoken text doesn't prove that the photo record is there, so that gets its own wait before
  // the summary is read.
  ASSERT_TRUE(pumpUntil([&] { return me->ownPhotos && me->ownPhotos->pending.has_value(); }));
  settle();
  // This user has no approved photo, hence the wording that nobody else sees it.
  EXPECT_NE(summary(me).find("Your new photo is waiting for review. Nobody else sees it until a moderator approves it."),
            std::string::npos);

  wxTEST_DIALOG(me->describePhoto(), TypeText("Me at the lake"));
  ASSERT_TRUE(pumpUntil([&] { return has("Description saved"); }));

  std::string caption;
  // ExpectBox confirms the box and hands back its title and text joined by a bar.
  wxTEST_DIALOG(me->removePhoto(), ExpectBox(wxID_OK, &caption));
  EXPECT_EQ(caption, "Remove your profile photo?|It's waiting for review, so nobody else has seen it.");
  ASSERT_TRUE(pumpUntil([&] { return has("Photo removed"); }));
  ASSERT_TRUE(pumpUntil([&] { return me->ownPhotos && !me->ownPhotos->pending; }));
}

TEST_F(PeopleServiceTest, PagingFollowersAnsweringRequestsAndUnpinning) {
  signIn();
  // The connection must be up before a request is answered, or the event about the next one could
  // be missed.
  ASSERT_TRUE(realtimeUp());

  // Thirty listeners follow Ann: a page of 25, then the last five.
  auto* followers = push(new FollowListView(stack, context, "u-ann", format::FollowListKind::Followers));
  ASSERT_TRUE(pumpUntil([&] { return !followers->loading && followers->source.items.size() == 25; }));
  EXPECT_EQ(followers->texts["status"]->GetLabel(), "30 followers");
  followers->list->selectRow(24);
  followers->list->onSelect(24);
  ASSERT_TRUE(pumpUntil([&] { return has("5 more people"); }));
  EXPECT_EQ(followers->source.items.size(), 30u);

  // Accepting a request: a demo person asks next, and the list reloads with them first.
  auto* requests = push(new FollowRequestsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return !requests->loading && requests->source.items.size() == 25; }));
  EXPECT_EQ(requests->total, 30);
  // A copy, not a reference: answering removes the row that holds the id.
  std::string const first = requests->source.items.front().id;
  requests->answer(first, true);
  ASSERT_TRUE(pumpUntil([&] { return has("Request accepted"); }));
  // The new person at the top can only come from the server, so this also proves the reload.
  ASSERT_TRUE(pumpUntil([&] { return !requests->source.items.empty() && requests->source.items.front().id == "u-fan-64"; }));
  // One request answered and one added: 30 - 1 + 1.
  EXPECT_EQ(requests->total, 30);
  requests->answer("u-fan-64", false);
  ASSERT_TRUE(pumpUntil([&] { return has("Request declined"); }));

  // A pondle of the user's own, pinned, then unpinned from the own page.
  {
    // The demo data is shared with the running service, so it is changed under its lock. The block
    // ends before the pin call, which releases the lock in time.
    std::lock_guard lock(service.world().mutex);
    // Copies the pondle instead of keeping a pointer to it, as the push_back below may move the
    // elements.
    nlohmann::json mine = *service.world().pondle("p-1");
    mine["public_id"] = "p-mine";
    mine["author"]["id"] = userId;
    service.world().pondles.push_back(mine);
  }
  bool pinned = false;
  context.api.call(sdk::endpoints::pin(sdk::PondleId{"p-mine"}), CancelToken(), [&](Result<sdk::models::PinActionResponse> r) {
    pinned = true;
    EXPECT_TRUE(r.ok());
  });
  // The callback writes to a local variable by reference, so the test must not go on before it has
  // run.
  ASSERT_TRUE(pumpUntil([&] { return pinned; }));
  auto* me = openProfile(userId);
  // openProfile doesn't wait for the pins, so they need a wait of their own.
  ASSERT_TRUE(pumpUntil([&] { return me->pins.rowCount() == 1; }));
  settle();
  EXPECT_TRUE(me->pinnedList->window()->IsShown());
  // The test selects no row itself; the list must already have its single pin selected.
  me->unpinSelected();
  ASSERT_TRUE(pumpUntil([&] { return has("Unpinned") && me->pins.rowCount() == 0; }));
  settle();
  // With the last pin gone the list is hidden, so no empty control is left to tab into.
  EXPECT_FALSE(me->pinnedList->window()->IsShown());
}

}  // namespace
}  // namespace talvoro::ui
