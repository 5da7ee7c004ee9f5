// The profile page against the local service: what it sends, shows and says
// for each viewer, how it follows the follow and block signals, its pins and
// its picture actions.
#include "tests/ui/people/people_fixture.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include "tests/support/temp_dir.h"
#include "tests/support/menu_items.h"
#include "tests/ui/people/pin_record.h"
#include "ui/people/people_actions.h"
#include "ui/people/people_views.h"
#include "ui/pictures/photo_rules.h"
#include "ui/people/profile_view.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui::testing {
namespace {

// Scripts Bo's profile, counts and an empty pin list before each test, so a test that needs a
// plain page can open it at once. Tests that need other answers for these clear the scripts and
// serve their own. The helpers open the page and read its boxes and buttons by name.
class ProfileViewTest : public PeopleTest {
 protected:
  ProfileViewTest() {
    serve("GET", "/profiles/u-bo", person("u-bo", "bo", "Bo Park"));
    // One follower brings out the singular wording, "1 follower"; a later test serves 5 for the
    // plural.
    serve("GET", "/follows/counts/u-bo", {{"follower_count", 1}, {"following_count", 12}});
    serve("GET", "/profiles/u-bo/pins", {{"is_owner", false}, {"items", nlohmann::json::array()}, {"max_pins", 3}});
  }

  // Opens the page the way the program does and takes it from the top of the stack, giving null
  // when something else is there. It waits for the profile or its failure, then settles briefly. A
  // test that needs the relationship, the pins or the own photo must wait for that answer itself.
  ProfileView* openPage(std::string const& id = "u-bo") {
    ProfileView::open(context, id);
    auto* view = dynamic_cast<ProfileView*>(stack->current());
    if (view != nullptr) settleUntil([&] { return view->detail.has_value() || !view->loadError.empty(); });
    settle();
    return view;
  }
  // Bo's page with one pin, opened by someone else.
  ProfileView* openOthersPageWithAPin() {
    services.signIn("u-me");
    // Drops the empty pin list from the constructor, so the list with a pin is the one that
    // answers. This drops the counts too, which the tests using this helper don't look at.
    api.clearScripts();
    serve("GET", "/profiles/u-bo", person("u-bo", "bo", "Bo Park"));
    serve("GET", "/profiles/u-bo/pins",
          {{"is_owner", false}, {"items", {pinRecord("p1", false, "u-bo", "bo")}}, {"max_pins", 3}});
    return openPage();
  }
  std::string summary(ProfileView* view) { return view->textboxes["summary"]->GetValue().utf8_string(); }
  bool shown(ProfileView* view, char const* key) { return view->buttons[key]->IsShown(); }
  std::string label(ProfileView* view, char const* key) { return view->buttons[key]->GetLabel().utf8_string(); }
};

// The program's view directory as it was, put back when the test ends.
struct DirectoryKept {
  // Copied when the object is made, so it has to be declared before the test changes the
  // directory. The destructor also runs when an ASSERT leaves the test early. Functions put into
  // the directory may capture the test's own variables and mustn't stay there after it.
  app::ViewDirectory saved = app::views();
  ~DirectoryKept() { app::views() = saved; }
};

// Nobody signs in here, so the buttons that act on a person stay hidden and the lists remain open
// to read.
TEST_F(ProfileViewTest, SignedOutSeesOnlyTheListsAndSendsNoRelationshipRequest) {
  auto* view = openPage();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getTitle().utf8_string(), "Bo Park");
  EXPECT_EQ(summary(view), "Bo Park, @bo\n1 follower, 12 following\nJoined 11 months ago");
  for (char const* key : {"followers", "following", "playlists"}) EXPECT_TRUE(shown(view, key)) << key;
  for (char const* key : {"follow", "message", "edit", "photo", "more"}) EXPECT_FALSE(shown(view, key)) << key;
  EXPECT_EQ(label(view, "followers"), "1 follower");
  EXPECT_EQ(label(view, "following"), "12 following");
  EXPECT_EQ(count("GET /profiles/u-bo/relationship"), 0u);
  EXPECT_EQ(count("GET /profiles/u-bo"), 1u);
  EXPECT_EQ(count("GET /profiles/u-bo/pins"), 1u);
  EXPECT_TRUE(said().empty());  // loads are not spoken
  // No pins: the section is hidden.
  EXPECT_FALSE(view->pinnedList->window()->IsShown());
  EXPECT_FALSE(view->texts["pins_note"]->IsShown());
}

// Takes one page through a relationship answer, a follow signal and a block signal. The test emits
// the signals itself, so it checks how the page listens, apart from the actions that normally emit
// them.
TEST_F(ProfileViewTest, OtherPersonFollowsTheRelationshipAndTheSignals) {
  services.signIn("u-me");
  // Not following yet, together with require_follow_approval, is what makes the button read
  // "Request to follow".
  serve("GET", "/profiles/u-bo/relationship",
        {{"is_blocked", false}, {"is_blocked_by", false}, {"is_followed_by", true}, {"is_following", false},
         {"require_follow_approval", true}});
  auto* view = openPage();
  // Follow and Message depend on this answer, and openPage() doesn't wait for it.
  ASSERT_TRUE(settleUntil([&] { return !view->relationshipPending; }));
  settle();
  EXPECT_TRUE(shown(view, "follow"));
  EXPECT_TRUE(shown(view, "message"));  // can_message absent
  EXPECT_TRUE(shown(view, "more"));
  EXPECT_FALSE(shown(view, "edit"));
  EXPECT_EQ(label(view, "follow"), "Request to follow");
  // The page's buttons are its only way to these actions: Tab reaches every one.
  for (char const* key : {"follow", "message", "followers", "following", "playlists", "edit", "photo", "more"}) {
    EXPECT_TRUE(view->buttons[key]->AcceptsFocusFromKeyboard()) << key;
  }
  // The line breaks on both sides show that this is a line of its own, with others before and
  // after it.
  EXPECT_NE(summary(view).find("\nFollows you\n"), std::string::npos);

  // A follow elsewhere relabels the button and fetches the counts again.
  auto const countsBefore = count("GET /follows/counts/u-bo");
  context.followChanged.emit("u-bo", "pending");
  // Checked straight after the signal with no waiting, so the label has to come from the status in
  // the signal, not from a new answer.
  EXPECT_EQ(label(view, "follow"), "Cancel follow request");
  ASSERT_TRUE(settleUntil([&] { return count("GET /follows/counts/u-bo") == countsBefore + 1; }));

  // A block hides Follow and Message, moving the focus off them, and asks the relationship again.
  view->buttons["follow"]->SetFocus();
  settle();
  auto const relationshipsBefore = count("GET /profiles/u-bo/relationship");
  // Served before the signal, because the signal is what makes the page ask again.
  serve("GET", "/profiles/u-bo/relationship",
        {{"is_blocked", true}, {"is_blocked_by", false}, {"is_followed_by", false}, {"is_following", false}});
  context.blockChanged.emit("u-bo", true);
  // Nothing has been waited for yet: the page hides the buttons on the signal itself, ahead of the
  // new relationship answer.
  EXPECT_FALSE(shown(view, "follow"));
  EXPECT_FALSE(shown(view, "message"));
  EXPECT_EQ(wxWindow::FindFocus(), view->textboxes["summary"]);
  EXPECT_NE(summary(view).find("You've blocked this person"), std::string::npos);
  ASSERT_TRUE(settleUntil([&] { return count("GET /profiles/u-bo/relationship") == relationshipsBefore + 1; }));
  // The menu is built but not shown, so its labels can be read without anyone having to close it.
  auto more = view->makeMoreMenu();
  EXPECT_EQ(menuLabels(*more), (std::vector<std::string>{"Un&block…", "&Report…"}));

  // Signals about someone else change nothing here.
  auto const requests = api.requests().size();
  context.followChanged.emit("u-cy", "following");
  // Gives a wrongly sent request time to appear before the total is compared.
  settle();
  EXPECT_EQ(api.requests().size(), requests);
}

// The page is the person's own because the signed-in id and the opened id are both u-bo. That
// swaps Follow, Message and More for Edit, and the relationship isn't asked for.
TEST_F(ProfileViewTest, OwnPageShowsYouEditAndThePhotoButtonOnceKnown) {
  services.signIn("u-bo");
  // With uploads "closed" and no picture in the answer, the photo button stays hidden even once
  // the answer is known. The picture test serves "open" and a pending picture, and there the
  // button shows.
  serve("GET", "/profiles/me/avatar",
        {{"notice", {{"decided_at", ""}, {"kind", ""}}}, {"upload_status", "closed"}});
  auto* view = openPage();
  // The button is hidden before the answer too, so checking earlier would pass without testing
  // anything.
  ASSERT_TRUE(settleUntil([&] { return view->ownPhotos.has_value(); }));
  settle();
  // Searching backwards from position 0 can match only at the start, so this asks whether the
  // summary begins with the text.
  EXPECT_EQ(summary(view).rfind("Bo Park, @bo (you)\n", 0), 0u);
  EXPECT_TRUE(shown(view, "edit"));
  for (char const* key : {"follow", "message", "more", "photo"}) EXPECT_FALSE(shown(view, key)) << key;
  EXPECT_EQ(count("GET /profiles/u-bo/relationship"), 0u);

  // On the own page, anyone's follow change fetches the own counts again.
  auto const before = count("GET /follows/counts/u-bo");
  // u-cy isn't the person on the page, but following them changes how many u-bo follows. So the
  // own page can't ignore signals about others, as Bo's page does for another viewer.
  context.followChanged.emit("u-cy", "following");
  ASSERT_TRUE(settleUntil([&] { return count("GET /follows/counts/u-bo") == before + 1; }));
}

TEST_F(ProfileViewTest, FailedLoadSaysSoAndKeepsTheTitle) {
  api.clearScripts();
  fail("GET", "/profiles/u-gone", 404, "NOT_FOUND", "Profile not found");
  // No profile arrives here, so the wait in openPage() ends on loadError. The reason goes into the
  // summary and isn't spoken.
  auto* view = openPage("u-gone");
  EXPECT_EQ(summary(view), "Couldn't load this profile: Profile not found");
  EXPECT_EQ(view->getTitle().utf8_string(), "Profile");
  EXPECT_TRUE(said().empty());
}

TEST_F(ProfileViewTest, OpenWithoutIdOrStackMakesNothing) {
  ProfileView::open(context, "");
  // The one view is what the stack held before, so nothing was added.
  EXPECT_EQ(stack->views().size(), 1u);
  context.stack = nullptr;
  ProfileView::open(context, "u-bo");
  // Put back at once, since the stack is needed again for the checks and by the other code that
  // shares the context.
  context.stack = stack;
  EXPECT_EQ(stack->views().size(), 1u);
  // Lets anything already started finish, so a late request or announcement would still be caught
  // below.
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(api.requests().empty());
  EXPECT_TRUE(said().empty());
}

// Tries the directory with no profile entry, with an empty id and with no stack, and each must
// leave the stack at one view. The last call has all three in place and adds the page.
TEST_F(ProfileViewTest, ViewsBelowThePageOpenItThroughTheProgramsDirectory) {
  DirectoryKept kept;
  app::views().profile = nullptr;
  app::openProfilePage(context, "u-bo");  // a build without profile pages
  EXPECT_EQ(stack->views().size(), 1u);
  // Fills in the profile entry emptied above; without it the calls that follow would do nothing
  // for the wrong reason.
  addPeopleViews(app::views());
  app::openProfilePage(context, "");
  context.stack = nullptr;
  app::openProfilePage(context, "u-bo");
  context.stack = stack;
  EXPECT_EQ(stack->views().size(), 1u);

  app::openProfilePage(context, "u-bo");
  ASSERT_EQ(stack->views().size(), 2u);
  auto* view = dynamic_cast<ProfileView*>(stack->current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(settleUntil([&] { return view->detail.has_value(); }));
  EXPECT_EQ(view->displayName(), "Bo Park");
}

// Calls toggle() directly with no page open. Its last argument is the current status, which picks
// the request: "none" sends a POST to follow, and "whatever" sends a DELETE.
TEST_F(ProfileViewTest, FollowSpeaksAndEmitsOnlyWhatTheServiceConfirmed) {
  services.signIn("u-me");
  std::vector<std::string> emitted;
  auto connection = context.followChanged.connect(
      [&](std::string const& id, std::string const& status) { emitted.push_back(id + " " + status); });

  serve("POST", "/profiles/u-bo/follow", {{"success", true}, {"follow_status", "following"}}, 1);
  followActions::toggle(context, CancelToken(), "u-bo", "none");
  ASSERT_TRUE(settleUntil([&] { return !emitted.empty(); }));
  EXPECT_EQ(bodyOf("POST", "/profiles/u-bo/follow"), "{}");
  EXPECT_EQ(said(), std::vector<std::string>{"Following"});
  EXPECT_EQ(emitted, std::vector<std::string>{"u-bo following"});

  // An unknown status word unfollows.
  quiet();
  // This answer carries no follow_status, yet the signal must still say "none".
  serve("DELETE", "/profiles/u-bo/follow", {{"success", true}}, 1);
  followActions::toggle(context, CancelToken(), "u-bo", "whatever");
  ASSERT_TRUE(settleUntil([&] { return emitted.size() == 2; }));
  EXPECT_EQ(said(), std::vector<std::string>{"Unfollowed"});
  EXPECT_EQ(emitted[1], "u-bo none");

  // A failure is spoken, interrupting, and emits nothing.
  quiet();
  fail("POST", "/profiles/u-bo/follow", 500, "SERVER", "Server trouble");
  followActions::toggle(context, CancelToken(), "u-bo", "none");
  // Waits for speech rather than for a signal, because a failure emits none.
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(services.announcer.spoken.back(),
            (std::pair<std::string, a11y::Priority>{"Couldn't follow: Server trouble", a11y::Priority::interrupt}));
  EXPECT_EQ(emitted.size(), 2u);

  // A cancelled token is silent.
  quiet();
  CancelToken gone;
  serve("POST", "/profiles/u-bo/follow", {{"success", true}, {"follow_status", "pending"}}, 1);
  followActions::toggle(context, gone, "u-bo", "none");
  // Cancelled once the action has begun, so what's tested is that its outcome is dropped, both the
  // announcement and the signal.
  gone.cancel();
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(emitted.size(), 2u);
}

// Calls block() and unblock() directly and answers their message boxes. A block emits two signals,
// the second telling listeners that the follow is gone too. An unblock emits the block signal
// alone and runs the function it was given.
TEST_F(ProfileViewTest, BlockSpeaksThenEmitsAndUnblockEmitsThenSpeaks) {
  services.signIn("u-me");
  std::vector<std::string> events;
  auto follows = context.followChanged.connect(
      [&](std::string const& id, std::string const& status) { events.push_back("follow " + id + " " + status); });
  // Notes how many announcements had been made when the signal came, which records the order of
  // the two. "after 1" means the words came first, and "after 0" means the signal did.
  auto blocks = context.blockChanged.connect([&](std::string const& id, bool blocked) {
    events.push_back("block " + id + (blocked ? " true" : " false") + " after " + std::to_string(said().size()));
  });

  // Cancel sends nothing and says nothing.
  std::string caption;
  // ExpectBox presses the given button and stores the box's title and text in caption, joined by a
  // bar.
  wxTEST_DIALOG(blockActions::block(frame.get(), context, CancelToken(), "u-bo", "Zoë"),
                ExpectBox(wxID_CANCEL, &caption));
  EXPECT_EQ(caption, "Block Zoë?|They can't see your pondles or contact you, and follows between you are removed.");
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(count("POST /profiles/u-bo/block"), 0u);
  EXPECT_TRUE(said().empty());

  serve("POST", "/profiles/u-bo/block", {{"success", true}}, 1);
  wxTEST_DIALOG(blockActions::block(frame.get(), context, CancelToken(), "u-bo", "Zoë"), ExpectBox(wxID_OK, nullptr));
  // Both signals have to be in before the order is compared; waiting for one could miss the
  // second.
  ASSERT_TRUE(settleUntil([&] { return events.size() == 2; }));
  EXPECT_EQ(said(), std::vector<std::string>{"Blocked Zoë"});
  EXPECT_EQ(events, (std::vector<std::string>{"block u-bo true after 1", "follow u-bo none"}));

  quiet();
  events.clear();
  int done = 0;
  serve("DELETE", "/profiles/u-bo/block", {{"success", true}}, 1);
  wxTEST_DIALOG(blockActions::unblock(frame.get(), context, CancelToken(), "u-bo", "Zoë", [&] { ++done; }),
                ExpectBox(wxID_OK, &caption));
  EXPECT_EQ(caption, "Unblock Zoë?|You can't block them again for 48 hours.");
  // Speaking is the last step of an unblock, so once something has been said the signal and the
  // callback can be checked too.
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(events, std::vector<std::string>{"block u-bo false after 0"});
  EXPECT_EQ(done, 1);
  EXPECT_EQ(said(), std::vector<std::string>{"Unblocked Zoë"});

  // A failed unblock never runs done and emits nothing.
  quiet();
  events.clear();
  fail("DELETE", "/profiles/u-bo/block", 429, "RATE_LIMITED", "Try later");
  wxTEST_DIALOG(blockActions::unblock(frame.get(), context, CancelToken(), "u-bo", "Zoë", [&] { ++done; }),
                ExpectBox(wxID_OK, nullptr));
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't unblock: Try later"});
  // Still 1 from the successful unblock above.
  EXPECT_EQ(done, 1);
  EXPECT_TRUE(events.empty());
}

nlohmann::json pin(std::string id, bool hidden) { return pinRecord(id, hidden, "u-bo", "bo"); }

// Loads the pins four times on one page: all hidden, three shown, two after an unpin, and a
// failure. Each wait looks for a state the list before it didn't have, so it can't end on old
// data.
TEST_F(ProfileViewTest, PinsWithTheNoteAndUnpinningOnTheOwnPage) {
  services.signIn("u-bo");
  // Removes the constructor's empty pin list, which would otherwise be there to answer for the
  // lists served below.
  api.clearScripts();
  serve("GET", "/profiles/u-bo", person("u-bo", "bo", "Bo Park"));
  serve("GET", "/profiles/me/avatar", {{"notice", {{"decided_at", ""}, {"kind", ""}}}, {"upload_status", "open"}});
  // Every pin hidden: the note alone.
  serve("GET", "/profiles/u-bo/pins",
        {{"is_owner", true}, {"items", {pin("p1", true), pin("p2", true)}}, {"max_pins", 1}}, 1);
  auto* view = openPage();
  ASSERT_TRUE(settleUntil([&] { return view->texts["pins_note"]->IsShown(); }));
  // The 2 is the number of items marked hidden, and the 1 is max_pins, which also puts "pin" in
  // the singular.
  EXPECT_EQ(view->texts["pins_note"]->GetLabel().utf8_string(), "2 more pinned pondles are hidden. Your plan shows 1 pin.");
  EXPECT_FALSE(view->pinnedList->window()->IsShown());
  EXPECT_FALSE(view->labels["pinned"]->IsShown());

  // Three shown pins; unpinning the middle one leaves the selection on the one that followed.
  serve("GET", "/profiles/u-bo/pins",
        {{"is_owner", true}, {"items", {pin("p1", false), pin("p2", false), pin("p3", false)}}, {"max_pins", 3}}, 1);
  view->loadPins();
  ASSERT_TRUE(settleUntil([&] { return view->pins.items.size() == 3; }));
  EXPECT_TRUE(view->pinnedList->window()->IsShown());
  EXPECT_FALSE(view->texts["pins_note"]->IsShown());
  EXPECT_EQ(view->pinnedList->selectedRow(), 0u);
  view->pinnedList->selectRow(1);
  // Both answers are ready before the menu item is chosen, because the unpin is followed straight
  // away by a fresh load of the list.
  serve("DELETE", "/pondles/p2/pin", {{"is_pinned", false}, {"ok", true}}, 1);
  serve("GET", "/profiles/u-bo/pins",
        {{"is_owner", true}, {"items", {pin("p1", false), pin("p3", false)}}, {"max_pins", 3}}, 1);
  auto menu = view->makePinMenu(1);
  EXPECT_EQ(menuLabels(*menu), (std::vector<std::string>{"&Play\tSpace", "&Transcript\tCtrl+T", "&Unpin\tDelete"}));
  // The number of requests so far is also the index of the next one, so all[before] is the first
  // request the unpin makes.
  auto const before = api.requests().size();
  ASSERT_TRUE(choose(*menu, "&Unpin"));
  ASSERT_TRUE(settleUntil([&] { return view->pins.items.size() == 2; }));
  auto const all = sent();
  ASSERT_GE(all.size(), before + 2);
  EXPECT_EQ(all[before], "DELETE /pondles/p2/pin");
  EXPECT_EQ(all[before + 1], "GET /profiles/u-bo/pins");
  EXPECT_EQ(said(), std::vector<std::string>{"Unpinned"});
  // p2 was in row 1, and p3 has moved up into that row. The selection keeps its place in the list
  // and doesn't jump back to p1 at the top.
  EXPECT_EQ(view->pinnedList->selectedId(), "p3");

  // A failed load hides the section and says nothing.
  quiet();
  fail("GET", "/profiles/u-bo/pins", 500, "SERVER", "Down");
  view->loadPins();
  // The list held two pins until now, so it becoming empty shows that the failure has been
  // handled.
  ASSERT_TRUE(settleUntil([&] { return view->pins.items.empty(); }));
  settle();
  EXPECT_FALSE(view->pinnedList->window()->IsShown());
  EXPECT_TRUE(said().empty());
}

// The feed of the person's pondles and the pondle page come from libraries
// that build on this page's; the page reaches them through the directory.
TEST_F(ProfileViewTest, EmbedsThePersonsFeedAndOpensPinnedPondlesThroughTheDirectory) {
  // Declared before the two vectors that the functions below capture, and before the directory is
  // changed.
  DirectoryKept kept;
  std::vector<std::string> feeds;
  std::vector<std::string> opened;
  // Stands in for the real feed: it records the title and id it was asked for and gives back a
  // plain view, so the page has a window to embed.
  app::views().personFeed = [&](wxWindow* parent, app::AppContext&, std::string const& title,
                                std::string const& id) -> kit::ViewPanel* {
    feeds.push_back(title + " of " + id);
    return app::placeholderView(parent);
  };
  app::views().pondle = [&](app::AppContext&, sdk::models::Pondle const& pondle) { opened.push_back(pondle.public_id); };

  auto* view = openOthersPageWithAPin();
  ASSERT_TRUE(settleUntil([&] { return view->pins.items.size() == 1; }));
  EXPECT_EQ(feeds, std::vector<std::string>{"Pondles of u-bo"});
  ASSERT_NE(view->feed, nullptr);
  EXPECT_TRUE(view->feed->IsShown());
  EXPECT_TRUE(view->IsDescendant(view->feed));
  // Calls the list's own handler for row 0, with no need for a real key press or click.
  view->pinnedList->onActivate(0);
  EXPECT_EQ(opened, std::vector<std::string>{"p1"});

  // The earlier page is still on the stack, so the check below looks at the newest feed. The same
  // id now belongs to the signed-in person, which changes the title to "Your pondles".
  services.signIn("u-bo");
  openPage();
  EXPECT_EQ(feeds.back(), "Your pondles of u-bo");
}

// Chooses Report from the More menu with the reasons set to fail. The spoken failure shows that
// the item reached the report action, and no report form is left to be answered.
TEST_F(ProfileViewTest, ReportingThePersonAsksForTheReasons) {
  services.signIn("u-me");
  auto* view = openPage();
  fail("GET", "/reports/reasons", 503, "UNAVAILABLE", "Try later");
  // The label ends in an ellipsis character outside ASCII, so it has to be read as UTF-8 to match
  // the menu.
  ASSERT_TRUE(choose(*view->makeMoreMenu(), wxString::FromUTF8("&Report…")));
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't load report reasons: Try later"});
  EXPECT_EQ(count("GET /reports/reasons"), 1u);
}

TEST_F(ProfileViewTest, PinKeysAndMenuOnSomeoneElsesPage) {
  auto* view = openOthersPageWithAPin();
  ASSERT_TRUE(settleUntil([&] { return view->pins.items.size() == 1; }));
  EXPECT_EQ(menuLabels(*view->makePinMenu(0)), (std::vector<std::string>{"&Play\tSpace", "&Transcript\tCtrl+T"}));
  // With no row there is no pin to act on, so no menu is made.
  EXPECT_EQ(view->makePinMenu(std::nullopt), nullptr);
  // Builds the Delete key press by hand. On the own page this key is the shortcut for Unpin; here
  // pinKey() must answer false, meaning it didn't take the key, and send nothing.
  wxKeyEvent del(wxEVT_KEY_DOWN);
  del.m_keyCode = WXK_DELETE;
  EXPECT_FALSE(view->pinKey(del));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(count("DELETE /pondles/p1/pin"), 0u);
}

// Goes through the picture actions in turn with one picture waiting for review: a refused upload,
// a cleared description and a removal that is cancelled.
TEST_F(ProfileViewTest, PictureActionsOnTheOwnPage) {
  services.signIn("u-bo");
  talvoro::testing::TempDir dir;
  // A PNG signature followed by filler, not a complete picture. That is enough for the file to be
  // accepted and sent as image/png.
  talvoro::testing::writeFile(dir / "me.png", "\x89PNG\r\n\x1a\nfake");
  nlohmann::json pending = {{"public_id", "a2"}, {"status", "pending"}, {"description", "Me"}};
  serve("GET", "/profiles/me/avatar",
        {{"notice", {{"decided_at", ""}, {"kind", ""}}}, {"upload_status", "open"}, {"pending", pending}});
  auto* view = openPage();
  ASSERT_TRUE(settleUntil([&] { return view->ownPhotos.has_value(); }));
  settle();
  EXPECT_TRUE(shown(view, "photo"));
  EXPECT_NE(summary(view).find("Nobody else sees it until a moderator approves it."), std::string::npos);

  // A paused refusal is spoken and the next menu shows the paused line.
  fail("PUT", "/profiles/me/avatar", 403, "AVATAR_UPLOADS_PAUSED", "Photo uploads are paused right now.");
  // The file dialog of GTK gives no path unless a person used it: the chosen file goes in directly.
  auto chosen = readChosenPhoto((dir / "me.png").string());
  ASSERT_TRUE(chosen.ok());
  view->sendPhoto(std::move(chosen).value());
  // Checked before any answer can be handled: the label changes as soon as the upload starts.
  EXPECT_EQ(label(view, "photo"), "Uploading photo…");
  // Clears what has been said so far, so the check after the menu call sees that call's words
  // alone.
  quiet();
  view->showPhotoMenu();  // while uploading: spoken, no menu
  EXPECT_EQ(said(), std::vector<std::string>{"Uploading photo…"});
  ASSERT_TRUE(settleUntil([&] { return !view->uploading; }));
  settle();
  // The service's message is spoken as it came, without the "Couldn't" opening that other failures
  // get.
  EXPECT_EQ(services.announcer.spoken.back().first, "Photo uploads are paused right now.");
  // The scripted GET still says "open", so "paused" can come only from the refused upload, not
  // from loading the picture's state again.
  EXPECT_EQ(view->ownPhotos->upload_status, "paused");
  EXPECT_EQ(label(view, "photo"), "Profile photo…");
  EXPECT_TRUE(shown(view, "photo"));
  // Asks for the menu's items from the page's current state, so the paused line can be checked
  // without opening a menu. It must be the last item.
  auto const items = photoMenuItems(view->ownPhotos->upload_status, view->hasOwnPhoto());
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items.back().label, "Photo uploads are paused. Try again later.");
  for (auto const& request : api.requests()) {
    if (request.method != "PUT") continue;
    EXPECT_EQ(request.header("Content-Type"), "image/png");
  }

  // A blank description clears it; the dialog starts from the pending picture's text.
  quiet();
  serve("PATCH", "/profiles/me/avatar", {{"public_id", "a2"}, {"status", "pending"}}, 1);
  // Three spaces are trimmed to nothing, and the empty text is still sent, since that is what
  // clears the description.
  wxTEST_DIALOG(view->describePhoto(), TypeText("   "));
  ASSERT_TRUE(settleUntil([&] { return !said().empty(); }));
  EXPECT_EQ(bodyOf("PATCH", "/profiles/me/avatar"), R"({"description":""})");
  EXPECT_EQ(said(), std::vector<std::string>{"Description cleared"});

  // Removing a picture that only waits for review says nobody has seen it.
  quiet();
  std::string caption;
  // Cancelled, so the wording can be checked without a removal being sent.
  wxTEST_DIALOG(view->removePhoto(), ExpectBox(wxID_CANCEL, &caption));
  EXPECT_EQ(caption, "Remove your profile photo?|It's waiting for review, so nobody else has seen it.");
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(count("DELETE /profiles/me/avatar"), 0u);
}

// Each kind of load answers for itself: of two count loads the later request
// wins, whichever answer arrives last, and a load of another kind meanwhile
// drops neither.
TEST_F(ProfileViewTest, TheLaterCountLoadWinsWhenTheOlderAnswerArrivesLast) {
  api.clearScripts();
  serve("GET", "/profiles/u-bo", person("u-bo", "bo", "Bo Park"));
  serve("GET", "/profiles/u-bo/pins", {{"is_owner", false}, {"items", nlohmann::json::array()}, {"max_pins", 3}});
  // Holds back the first counts answer until the test opens it, which fixes the order of arrival
  // without relying on delays.
  auto held = std::make_shared<localservice::Gate>();
  Reply older = Reply::json(200, R"({"success":true,"data":{"follower_count":1,"following_count":12}})");
  older.gate = held;
  // Used up by the first request, so the second one gets the answer with 5 followers.
  older.times = 1;
  api.script("GET", "/follows/counts/u-bo", older);
  serve("GET", "/follows/counts/u-bo", {{"follower_count", 5}, {"following_count", 12}}, 1);

  auto* view = openPage();
  ASSERT_NE(view, nullptr);
  // The first request must be out before the second load starts, or the held answer could go to
  // the wrong one.
  ASSERT_EQ(count("GET /follows/counts/u-bo"), 1u);
  view->loadCounts();
  // If all loads shared one idea of the latest request, this one would make the counts answer on
  // its way look outdated and the 5 would never show.
  view->loadPins();
  ASSERT_TRUE(settleUntil([&] { return label(view, "followers") == "5 followers"; }));
  held->open();
  // Time for the older answer to arrive and be dropped. If it were accepted, the label would fall
  // back to "1 follower".
  settle(200ms);
  EXPECT_EQ(label(view, "followers"), "5 followers");
  EXPECT_NE(summary(view).find("5 followers"), std::string::npos);
  EXPECT_EQ(count("GET /follows/counts/u-bo"), 2u);
}

TEST_F(ProfileViewTest, ClosingThePageSilencesAnswersOnTheirWay) {
  services.signIn("u-me");
  Reply slow = Reply::json(200, R"({"success":true,"data":{"success":true,"follow_status":"following"}})");
  // Long enough for the page to be closed while the answer is still on its way.
  slow.delay = 300ms;
  api.script("POST", "/profiles/u-bo/follow", slow);
  auto* view = openPage();
  int emitted = 0;
  // Listens on the context, which outlives the page, so a signal sent after the page has closed
  // would still be counted.
  auto connection = context.followChanged.connect([&](std::string const&, std::string const&) { ++emitted; });
  view->toggleFollow();
  quiet();
  stack->pop();
  ASSERT_TRUE(settleIdle());
  // The request did go out, so the silence comes from the page being closed and not from nothing
  // having been sent.
  EXPECT_EQ(count("POST /profiles/u-bo/follow"), 1u);
  EXPECT_TRUE(said().empty());
  EXPECT_EQ(emitted, 0);
}

}  // namespace
}  // namespace talvoro::ui::testing
