// A pondle's page against the local service: the bare reference, the bubble
// check, the comment-notification submenu and its changes, the menus, the
// reactions and the kept caret.
#include <gtest/gtest.h>
#include <wx/testing.h>
#include <wx/msgdlg.h>

#include "tests/audio/wav.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_audio.h"
#include "tools/localservice/routes_feeds.h"
#include "tools/localservice/routes_pondle.h"
#include "ui/comments/comments_view.h"
#include "ui/pondle/pondle_actions.h"
#include "ui/pondle/pondle_view.h"
#include "ui/pondle/transcript_view.h"

namespace talvoro::ui {
namespace {

using localservice::Reply;
using nlohmann::json;
using namespace std::chrono_literals;

// A flat view of one menu item. The submenu still belongs to its menu, so an Item must not be used
// after that menu is gone.
struct Item {
  std::string label;
  int id;
  wxMenu* submenu;
};

std::vector<Item> items(wxMenu& menu) {
  std::vector<Item> out;
  for (wxMenuItem* item : menu.GetMenuItems()) {
    // GetItemLabel keeps the access-key ampersand and the shortcut after the tab, so expected
    // labels have to be written with both.
    out.push_back({item->GetItemLabel().utf8_string(), item->GetId(), item->GetSubMenu()});
  }
  return out;
}

std::vector<std::string> labels(wxMenu& menu) {
  std::vector<std::string> out;
  for (auto const& item : items(menu)) out.push_back(item.label);
  return out;
}

// Fills the service with one bubble and two pondles: t-1 lies in the bubble and has a description,
// t-2 has neither. Tests start signed out and call signIn() where they need a user.
class PondleViewTest : public testing::ViewTest {
 protected:
  PondleViewTest() {
    // The running service shares this world, so it is changed only under its mutex.
    std::lock_guard lock(service.world().mutex);
    auto& world = service.world();
    world.bubbles.push_back({{"id", "b-x"}, {"public_id", "b-x"}, {"name", "Night Walks"}, {"slug", "night"}});
    auto record = localservice::pondleRecord("t-1", {{"id", "u-bo"}, {"username", "bo"}, {"full_name", "Bo Berg"}},
                                             "Rain walk", 83, "2026-11-01T10:00:00Z");
    record["bubble"] = {{"name", "Night Walks"}, {"public_id", "b-x"}};
    record["description"] = "Notes at https://a.example/n and more.";
    // The name depends on the position t-1 is about to take, which equals the current size. Taken
    // after the push, it would be the next pondle's.
    audioName = localservice::pondleAudioName("t-1", world.pondles.size());
    world.pondles.push_back(std::move(record));
    world.pondles.push_back(localservice::pondleRecord("t-2", {{"id", "u-bo"}, {"username", "bo"}}, "Zone walk", 20,
                                                       "2026-11-01T10:00:00Z"));
  }

  sdk::models::Pondle bare(std::string id = "t-1") {
    sdk::models::Pondle p;
    p.public_id = std::move(id);
    return p;
  }

  // Returns without waiting, so a test can still see the page in its loading state.
  PondleView* open(sdk::models::Pondle pondle) {
    auto* view = push(new PondleView(stack, context, std::move(pondle)));
    return view;
  }

  // Waits until the summary stops saying that it is loading, which a failed load ends as well. The
  // extra 50 ms lets follow-up requests, such as the bubble check, get under way.
  PondleView* openLoaded(std::string id = "t-1") {
    auto* view = open(bare(id));
    EXPECT_TRUE(pumpUntil([&] { return !summary(view).StartsWith(wxString::FromUTF8("Loading")); }));
    settle(50ms);
    return view;
  }

  // Whether a request on this path has had its answer.
  bool answered(std::string const& method, std::string const& path) const {
    // One answered request on the path is enough. After a second request this may still be the
    // first one's answer, so repeated loads need a request count or a cleared log as well.
    auto const all = service.api.requests();
    return std::any_of(all.begin(), all.end(),
                       [&](auto const& r) { return r.method == method && r.path == path && r.status != 0; });
  }

  // Sends the click straight to the button's handler, so neither mouse nor focus matters. An
  // unknown button name throws from at().
  void press(PondleView* view, char const* button) {
    wxCommandEvent event(wxEVT_BUTTON, view->buttons.at(button)->GetId());
    event.SetEventObject(view->buttons.at(button));
    view->buttons.at(button)->GetEventHandler()->ProcessEvent(event);
  }

  // The name t-1's audio is served under; the play test stores its sound there.
  std::string audioName;

  static wxString summary(PondleView* view) { return view->textboxes.at("summary")->GetValue(); }
  static wxString label(PondleView* view, char const* button) { return view->buttons.at(button)->GetLabel(); }

  // Fires the item with this label, looking inside submenus; fails the test when missing.
  void choose(wxMenu& menu, std::string const& wanted) {
    for (auto const& item : items(menu)) {
      // An item with a submenu is only a way in: its own label is never matched, and the search
      // goes one level deep.
      if (item.submenu != nullptr) {
        for (auto const& inner : items(*item.submenu)) {
          if (inner.label != wanted) continue;
          wxCommandEvent event(wxEVT_MENU, inner.id);
          menu.ProcessEvent(event);  // items of a submenu answer on the menu that pops up
          return;
        }
      } else if (item.label == wanted) {
        wxCommandEvent event(wxEVT_MENU, item.id);
        menu.ProcessEvent(event);
        return;
      }
    }
    ADD_FAILURE() << "no item " << wanted;
  }

  // The notification submenu's title and items; empty when the menu has none.
  std::vector<std::string> notificationItems(PondleView* view) {
    // The menu has to stay alive while its submenu is read, hence the local variable. Asking for
    // it anew at each call shows the state of that moment.
    auto menu = view->moreMenu();
    for (auto const& item : items(*menu)) {
      if (item.label.rfind("Comment &notifications: ", 0) != 0) continue;
      auto out = labels(*item.submenu);
      // The title goes first, so one comparison covers both the state and what it offers.
      out.insert(out.begin(), item.label);
      return out;
    }
    return {};
  }
};

TEST_F(PondleViewTest, ABareReferenceShowsLoadingThenTheLinesAndChecksTheBubble) {
  signIn();
  // The role has to be in place before the page opens, because the page asks for the bubble on its
  // own once the pondle is there.
  service.pondleRoutes->setRole(userId, "b-x", "mod");
  auto* view = open(bare());
  // No event has been pumped since the page was pushed, so an answer can't have been handled yet
  // and the loading state is certain.
  EXPECT_EQ(summary(view), wxString::FromUTF8("Loading\u2026"));
  EXPECT_EQ(view->getTitle(), "Pondle");
  EXPECT_EQ(label(view, "play"), "Play");
  EXPECT_EQ(label(view, "bookmark"), "Bookmark");
  // The bare reference names no bubble, so this check can only follow the pondle's own answer.
  // Waiting for its result therefore covers both requests.
  ASSERT_TRUE(pumpUntil([&] { return view->managesBubble; }));
  // The summary is checked from both ends, leaving out the age after "Posted", which depends on
  // the clock. The 83 seconds given to the record read as 1:23.
  EXPECT_TRUE(summary(view).StartsWith("Rain walk\nBy Bo Berg (@bo)\nIn Night Walks\nPosted ")) << summary(view);
  EXPECT_TRUE(summary(view).EndsWith("1:23 long\n0 comments, 0 reactions\nNotes at https://a.example/n and more."))
      << summary(view);
  EXPECT_EQ(view->getTitle(), "Rain walk");
  EXPECT_TRUE(view->comments->moderator);
  EXPECT_EQ(requestsTo("GET", "/bubbles/b-x"), 1u);
  // A load that works is silent.
  EXPECT_TRUE(said().empty());
}

TEST_F(PondleViewTest, TheBubbleRoleDecidesModeration) {
  const struct {
    std::string role;
    // The case without a role must stay first: it sets none, and a role set in an earlier round
    // would still be there.
    bool manages;
  } cases[] = {{"", false}, {"owner", true}, {"mod", true}, {"member", false}};
  signIn();
  for (auto const& c : cases) {
    if (!c.role.empty()) service.pondleRoutes->setRole(userId, "b-x", c.role);
    auto* view = openLoaded();
    // False is also the value before any answer, so without this wait the cases that expect false
    // would pass too early.
    EXPECT_TRUE(pumpUntil([&] { return answered("GET", "/bubbles/b-x"); })) << c.role;
    settle(50ms);
    EXPECT_EQ(view->managesBubble, c.manages) << c.role;
    EXPECT_EQ(view->comments->moderator, c.manages) << c.role;
    view->goBack();
    settle(20ms);
    // Otherwise answered() would hold at once in the next round because of this round's request.
    service.api.clearRequests();
  }
}

TEST_F(PondleViewTest, AFailedFetchOfABareReferenceSaysWhyAndRefreshTriesAgain) {
  Reply broken = Reply::error(500, "INTERNAL", "Broken");
  // Fails a single time, so the refresh below gets the service's real answer.
  broken.times = 1;
  service.api.script("GET", "/pondles/t-1", broken);
  auto* view = open(bare());
  ASSERT_TRUE(pumpUntil([&] { return answered("GET", "/pondles/t-1"); }));
  settle(100ms);
  EXPECT_EQ(summary(view), "Couldn't load this pondle: Broken. Press Ctrl+R to try again.");
  EXPECT_EQ(view->getTitle(), "Pondle");
  // The page text ends with the key to press; the spoken message leaves it out.
  EXPECT_EQ(said(), std::vector<std::string>{"Couldn't load this pondle: Broken"});

  view->reload();
  ASSERT_TRUE(pumpUntil([&] { return summary(view).StartsWith("Rain walk\n"); }));
  EXPECT_EQ(view->getTitle(), "Rain walk");
}

TEST_F(PondleViewTest, APageThatShowsItsPondleKeepsItWhenARefreshFails) {
  auto* view = openLoaded();
  auto const shown = summary(view);
  // Scripted only after the first load went through, and without a limit on how often it fails.
  service.api.script("GET", "/pondles/t-1", Reply::error(500, "INTERNAL", "Broken"));
  quiet();
  view->reload();
  // One request from opening the page and one from the refresh.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/pondles/t-1") == 2u && answered("GET", "/pondles/t-1"); }));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(summary(view), shown);
  // With a pondle already on the page, a failed refresh changes neither the text nor what is
  // spoken, unlike the first load of a bare reference.
  EXPECT_TRUE(said().empty());
}

// The service's count of a pondle's comments may disagree with its thread;
// the page says what its list holds.
TEST_F(PondleViewTest, TheCommentCountFollowsTheThread) {
  auto const comment = [](std::string const& id) {
    return json{{"public_id", id},
                {"pondle_public_id", "t-2"},
                {"author", {{"id", "u-bo"}, {"username", "bo"}, {"created_at", "2026-11-01T09:00:00Z"}}},
                {"content", {{"type", "text"}, {"text", "Nice"}}},
                {"created_at", "2026-11-01T11:00:00Z"},
                {"is_edited", false},
                {"reaction_counts", json::object()},
                {"reply_count", 0}};
  };
  // The service claims 5 comments while the thread holds 2. If nothing older is left the list is
  // complete and its size counts: 2, then 3. If there is more, the list can't tell the total, so
  // the service's 5 stands and grows to 6.
  const struct {
    char const* name;
    bool hasMore;
    char const* loaded;   // the counts line once the thread came
    char const* grown;    // after one more comment arrived
  } cases[] = {
      {"the whole thread", false, "2 comments, 0 reactions", "3 comments, 0 reactions"},
      {"older comments left", true, "5 comments, 0 reactions", "6 comments, 0 reactions"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    {
      // The lock ends with this block. Held any longer, it would keep the service from answering
      // the page opened below.
      std::lock_guard lock(service.world().mutex);
      (*service.world().pondle("t-2"))["comment_count"] = 5;
    }
    // Removes the previous round's page of comments, so that only this round's is served.
    service.api.clearScripts();
    json page{{"items", json::array({comment("c-2"), comment("c-1")})}, {"has_more", c.hasMore}};
    if (c.hasMore) page["next_cursor"] = "older";
    service.api.script("GET", "/pondles/t-2/comments", Reply::json(200, json{{"success", true}, {"data", page}}.dump()));
    auto* view = openLoaded("t-2");
    ASSERT_TRUE(pumpUntil([&] { return summary(view).Contains(c.loaded); })) << summary(view);
    // Handed directly to the thread; the summary must follow within the call, as nothing is pumped
    // before the next check.
    view->comments->appendNew({comment("c-3").get<sdk::models::Comment>()});
    EXPECT_TRUE(summary(view).Contains(c.grown)) << summary(view);
    view->goBack();
    settle(20ms);
  }
}

TEST_F(PondleViewTest, SignedOutThereIsNoBubbleCheckAndNoNotificationSubmenu) {
  auto* view = openLoaded();
  EXPECT_EQ(requestsOnPath("GET", "/bubbles/b-x"), 0u);
  EXPECT_EQ(requestsOnPath("GET", "/pondles/t-1/subscription"), 0u);
  EXPECT_TRUE(notificationItems(view).empty());
  auto menu = view->moreMenu();
  auto const all = labels(*menu);
  // The complete menu in its order, so an item that is added or moved has to be changed here as
  // well.
  std::vector<std::string> expected = {"&Transcript\tCtrl+T", "&View profile", "Go to b&ubble"};
  // Copying the link is offered only where canCopyLink() allows it, so the expected list is built
  // the same way.
  if (pondleActions::canCopyLink()) expected.push_back("Copy &link");
  expected.push_back(std::string("Open lin&k\xE2\x80\xA6"));
  EXPECT_EQ(all, expected);
}

TEST_F(PondleViewTest, APondleOutsideABubbleHasNoBubbleItemAndNoCheck) {
  signIn();
  auto* view = openLoaded("t-2");
  auto menu = view->moreMenu();
  auto const all = labels(*menu);
  EXPECT_EQ(std::count(all.begin(), all.end(), "Go to b&ubble"), 0);
  EXPECT_EQ(requestsOnPath("GET", "/bubbles/b-x"), 0u);
}

TEST_F(PondleViewTest, CommentNotificationsGoRoundTheirStates) {
  signIn();
  auto* view = openLoaded();
  // The state comes with a request of its own, and until it is there the submenu can't be relied
  // on.
  ASSERT_TRUE(pumpUntil([&] { return view->subscriptionLoaded; }));
  EXPECT_EQ(notificationItems(view), (std::vector<std::string>{"Comment &notifications: off", "&Subscribe"}));

  // Clears what was said before choosing, so the first words heard afterwards belong to this
  // change. The count taken before shows that exactly one request went out.
  auto change = [&](std::string const& item, std::string const& path) {
    quiet();
    auto menu = view->moreMenu();
    auto const before = requestsTo("POST", path);
    choose(*menu, item);
    EXPECT_TRUE(pumpUntil([&] { return !said().empty(); })) << item;
    EXPECT_EQ(requestsTo("POST", path), before + 1) << item;
  };

  change("&Subscribe", "/pondles/t-1/subscription");
  EXPECT_EQ(said(), std::vector<std::string>{"Comment notifications on"});
  EXPECT_EQ(notificationItems(view),
            (std::vector<std::string>{"Comment &notifications: on", "Snooze for &1 hour", "Snooze for 1&2 hours",
                                      "Snooze for 2&4 hours", "&Mute indefinitely"}));

  change("Snooze for 2&4 hours", "/pondles/t-1/subscription/mute");
  EXPECT_EQ(said().at(0).rfind("Comment notifications snoozed until ", 0), 0u) << said().at(0);
  // Relies on the mute being the last request in the log, so nothing that sends another may come
  // between the change and this line.
  auto const mute = service.api.requests().back();
  auto const until = json::parse(mute.body).at("until").get<std::string>();
  auto const at = format::parseTimestamp(until);
  ASSERT_TRUE(at) << until;
  // Measured against the page's own clock. The time sent is cut to whole seconds and the test
  // itself takes a moment, hence the tolerance of 5 seconds around 86400.
  auto const ahead = std::chrono::duration_cast<std::chrono::seconds>(*at - view->clock());
  EXPECT_NEAR(static_cast<double>(ahead.count()), 24 * 3600.0, 5.0);
  EXPECT_EQ(until.back(), 'Z');
  auto const snoozed = notificationItems(view);
  ASSERT_EQ(snoozed.size(), 2u);
  EXPECT_EQ(snoozed[1], "&Unmute");

  // Unmuting returns to "on" and not to "off": the subscription outlives the snooze.
  change("&Unmute", "/pondles/t-1/subscription/unmute");
  EXPECT_EQ(said(), std::vector<std::string>{"Comment notifications on"});

  change("&Mute indefinitely", "/pondles/t-1/subscription/mute");
  EXPECT_EQ(said(), std::vector<std::string>{"Comment notifications muted"});
  // Same path as a snooze; the missing "until" alone makes it indefinite.
  EXPECT_EQ(json::parse(service.api.requests().back().body), json::object());
  EXPECT_EQ(notificationItems(view), (std::vector<std::string>{"Comment &notifications: muted", "&Unmute"}));
}

TEST_F(PondleViewTest, AFailedChangeIsSpokenAndKeepsTheState) {
  signIn();
  auto* view = openLoaded();
  ASSERT_TRUE(pumpUntil([&] { return view->subscriptionLoaded; }));
  service.api.script("POST", "/pondles/t-1/subscription", Reply::error(500, "INTERNAL", "Broken"));
  auto menu = view->moreMenu();
  choose(*menu, "&Subscribe");
  ASSERT_TRUE(pumpUntil([&] { return !said().empty(); }));
  EXPECT_EQ(said().at(0).rfind("Couldn't change comment notifications: ", 0), 0u) << said().at(0);
  // The failure is spoken at interrupt priority.
  EXPECT_EQ(services.announcer.spoken.at(0).second, a11y::Priority::interrupt);
  // Still no subscription, which is the "off" state the page started in.
  EXPECT_FALSE(view->subscription.has_value());
}

// Signing in is checked before the types, so a signed-out user hears about signing in even though
// there are no types either.
TEST_F(PondleViewTest, ReactionsNeedSignInAndTypesAndChangeTheCounts) {
  auto* view = openLoaded();
  EXPECT_EQ(view->reactionsMenu(), nullptr);
  EXPECT_EQ(said(), std::vector<std::string>{"Sign in to react"});

  // The page is already open: signing in and, further down, the new types take effect without
  // opening it again.
  signIn();
  quiet();
  EXPECT_EQ(view->reactionsMenu(), nullptr);
  EXPECT_EQ(said(), std::vector<std::string>{"Reactions aren't available right now"});

  sdk::models::ReactionType like;
  like.name = "like";
  context.reactionTypes = {like};
  quiet();
  auto menu = view->reactionsMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(labels(*menu), std::vector<std::string>{"like, 0"});
  choose(*menu, "like, 0");
  // The line break in the expected text rules out "1 reactions", so the singular is checked too.
  ASSERT_TRUE(pumpUntil([&] { return summary(view).Contains("0 comments, 1 reaction\n"); })) << summary(view);
  EXPECT_EQ(requestsTo("PUT", "/pondles/t-1/reaction"), 1u);
}

TEST_F(PondleViewTest, ReRenderingKeepsTheCaretWhereTheTextAllows) {
  auto* view = openLoaded();
  auto* box = view->textboxes.at("summary");
  // The reload brings the same text, so position 4 still exists and must be kept when the box is
  // filled again.
  box->SetInsertionPoint(4);
  view->reload();
  pumpUntil([&] { return requestsTo("GET", "/pondles/t-1") == 2; });
  settle(100ms);
  EXPECT_EQ(box->GetInsertionPoint(), 4);

  // The new text is shorter than the old caret position, so the caret can only go to the new end.
  box->SetInsertionPointEnd();
  {
    std::lock_guard lock(service.world().mutex);
    service.world().pondle("t-1")->erase("description");
  }
  view->reload();
  pumpUntil([&] { return !summary(view).Contains("Notes at"); });
  settle(20ms);
  EXPECT_EQ(box->GetInsertionPoint(), box->GetLastPosition());
}

TEST_F(PondleViewTest, CtrlTOpensTheTranscriptAndOtherKeysPass) {
  service.pondleRoutes->setTranscript("t-1", {{{"status", "done"}, {"text", "Rain"}}});
  auto* view = openLoaded();
  auto const before = stack->views().size();
  // First the bare letter, which must pass through without opening anything.
  wxKeyEvent plain(wxEVT_CHAR_HOOK);
  plain.m_keyCode = 'T';
  plain.SetEventObject(view->textboxes.at("summary"));
  view->textboxes.at("summary")->GetEventHandler()->ProcessEvent(plain);
  settle(20ms);
  EXPECT_EQ(stack->views().size(), before);

  wxKeyEvent ctrl(wxEVT_CHAR_HOOK);
  ctrl.m_keyCode = 'T';
  ctrl.m_controlDown = true;
  ctrl.SetEventObject(view->textboxes.at("summary"));
  view->textboxes.at("summary")->GetEventHandler()->ProcessEvent(ctrl);
  settle(20ms);
  EXPECT_EQ(stack->views().size(), before + 1);
  // Checks the kind of view on top, since the count alone would accept any view.
  EXPECT_NE(dynamic_cast<TranscriptView*>(stack->current()), nullptr);
}

// Deleting the pondle from its page goes back to the view under it, unless
// the page was closed meanwhile or another view now lies on top of it.
TEST_F(PondleViewTest, DeletingFromTheMoreMenuGoesBackOnlyWhenThePageIsOnTop) {
  enum class Meanwhile { nothing, covered, closed };
  // The stack holds t-2's page with t-own's above it. On top, the page is popped and 1 is left.
  // Covered, all 3 stay. Closed, t-own is already gone, and a second step back would take t-2's
  // page with it.
  const struct {
    char const* name;
    Meanwhile meanwhile;
    std::size_t viewsAfter;  // on the stack once the answer is in
  } cases[] = {{"on top", Meanwhile::nothing, 1}, {"covered by its transcript", Meanwhile::covered, 3},
               {"closed before the answer", Meanwhile::closed, 1}};
  signIn();
  {
    std::lock_guard lock(service.world().mutex);
    // The author is the signed-in user, which makes this the user's own pondle and gives its menu
    // the delete item.
    service.world().pondles.push_back(localservice::pondleRecord(
        "t-own", {{"id", userId}, {"username", "ann"}}, "Mine", 20, "2026-11-01T10:00:00Z"));
  }
  openLoaded("t-2");  // the view the user came from
  for (auto const& c : cases) {
    quiet();
    // Holds the answer back until open() is called, which leaves time to cover or close the page
    // while the request is under way.
    auto gate = std::make_shared<localservice::Gate>();
    auto reply = Reply::json(200, R"({"success":true,"data":{"deleted":true}})");
    reply.gate = gate;
    reply.times = 1;
    service.api.script("DELETE", "/pondles/t-own", reply);
    auto* view = openLoaded("t-own");
    auto menu = view->moreMenu();
    // Answers the confirmation with OK when it appears; a modal dialog would otherwise block the
    // test.
    wxTEST_DIALOG(choose(*menu, "&Delete\u2026"), wxExpectModal<wxMessageDialog>(wxID_OK));
    // The request must have left before the page is covered or closed, or the case wouldn't test a
    // late answer.
    ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("DELETE", "/pondles/t-own") == 1; })) << c.name;
    if (c.meanwhile == Meanwhile::covered) TranscriptView::open(context, view->record());
    if (c.meanwhile == Meanwhile::closed) view->goBack();
    settle(20ms);
    gate->open();
    // The result is spoken in all three cases, even when the page that asked is gone.
    EXPECT_TRUE(pumpUntil([&] { return saidText("Pondle deleted"); })) << c.name;
    settle(50ms);
    EXPECT_EQ(stack->views().size(), c.viewsAfter) << c.name;
    // Pops until pop() refuses, which brings the stack back to t-2's page for the next round.
    while (stack->pop()) {
    }
    settle(20ms);
    service.api.clearRequests();
  }
}

TEST_F(PondleViewTest, ThePlayButtonSaysPauseOnlyWhileThisPondlePlays) {
  // Five seconds of silence, 8000 * 5 = 40000 frames, so the sound doesn't run out before the
  // second press.
  auto const wav = testing::makeWav(8000, 1, 8000 * 5, [](std::uint32_t, std::uint16_t) { return 0.0; });
  // Has to be stored before playing, under the name that t-1's record was given for its audio.
  service.media.put(audioName, std::string(wav.begin(), wav.end()), "audio/wav");
  auto* view = openLoaded();
  press(view, "play");
  EXPECT_EQ(label(view, "play"), "Play");  // loading still reads Play
  // The controller learns of the player's state on its tick.
  EXPECT_TRUE(pumpUntil([&] {
    services.playback->tick();
    return label(view, "play") == "Pause";
  }));
  // The same button now pauses, and its label goes back once a tick has noticed.
  press(view, "play");
  EXPECT_TRUE(pumpUntil([&] {
    services.playback->tick();
    return label(view, "play") == "Play";
  }));
}

}  // namespace
}  // namespace talvoro::ui
