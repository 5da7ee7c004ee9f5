// The bubble screens against the local service in process: a bubble's page,
// the lists and browsing, the forms and the member lists.
#include <wx/msgdlg.h>

#include <algorithm>
#include <wx/testing.h>

#include "tests/support/form_answer.h"
#include "tests/support/menu_choose.h"
#include "tests/support/message_answer.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_bubbles.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/bubbles/bubbles_view.h"
#include "ui/conversations/people_picker.h"
#include "ui/feed/feed_entries.h"

namespace talvoro::ui::testing {
namespace {

using namespace std::chrono_literals;
using localservice::BubbleRoutes;
using localservice::Reply;
using nlohmann::json;
using talvoro::testing::Answer;
using talvoro::testing::WithForm;

// Fixture for screens that talk to the in-process service. A test seeds the service through add()
// and setMember(), pushes a view, pumps events until the answer shows, then checks both the
// widgets and the requests the service recorded. Requests are answered while events are pumped, so
// a check made straight after an action still sees the state from before the answer.
class BubblesTest : public talvoro::testing::ViewTest {
 protected:
  // The flag lets the signed-out fixture reuse all of this without a session; the feed views are
  // registered either way, since a public bubble shows its feed to a visitor too.
  explicit BubblesTest(bool signedIn = true) {
    if (signedIn) signIn();
    addFeedViews(app::views());
  }

  // A bubble with these people in it; the user's own place given by `mine`.
  void add(std::string const& id, std::string const& name, std::string const& visibility,
           std::optional<BubbleRoutes::Member> mine = std::nullopt) {
    // Cleo owns the bubble unless `mine` says the user does. The seeded member_count of 0 is not
    // what the pages show: a bubble added without `mine` reads "1 member", its owner.
    service.bubbleRoutes->addBubble({{"id", id},
                                     {"public_id", id},
                                     {"name", name},
                                     {"visibility", visibility},
                                     {"created_at", "2026-09-01T09:00:00Z"},
                                     {"updated_at", "2026-09-01T09:00:00Z"},
                                     {"is_owner", false},
                                     {"member_count", 0}},
                                    mine && mine->role == "owner" ? std::string() : "u-bb-cleo");
    // Has to follow addBubble(), which creates the bubble this place belongs to. Without `mine`
    // the user stays a stranger to the bubble, which the tests of joining and browsing rely on.
    if (mine) service.bubbleRoutes->setMember(userId, id, *mine);
  }

  // Each match overwrites the one before, so the newest request wins. The path must match exactly,
  // and the result is empty when nothing was sent, which json::parse would reject with an
  // exception.
  std::string lastBody(std::string const& method, std::string const& path) const {
    std::string body;
    for (auto const& r : service.api.requests())
      if (r.method == method && r.path == path) body = r.body;
    return body;
  }

  // Pumps until the form is idle again, whether it was accepted or refused, so the caller checks
  // the outcome itself. A test that needs to look at the form while it is still busy calls
  // form->submit() directly instead.
  void submit(kit::FormDialog* form) {
    form->submit();
    pumpUntil([&] { return !form->isBusy(); });
  }

  // Works for any view with an optional `bubble`, here the page and the member list. It fails the
  // test if the bubble never arrives, so a bubble that is gone has to be pushed without it. The
  // short settle gives follow-up requests time to be answered.
  template <typename View>
  View* opened(View* view) {
    push(view);
    EXPECT_TRUE(pumpUntil([&] { return view->bubble.has_value(); }));
    settle(50ms);
    return view;
  }

  std::vector<std::string> choiceItems(wxChoice* choice) {
    std::vector<std::string> items;
    for (unsigned i = 0; i < choice->GetCount(); ++i) items.push_back(choice->GetString(i).utf8_string());
    return items;
  }

  // A wrapped label as one line.
  static std::string flat(wxString const& text) {
    // Wrapping puts line breaks where the width happens to demand them. Turning each into a space
    // lets the expected sentence be written whole and hold at any width.
    std::string out = text.utf8_string();
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
  }

  // A scripted answer for the next request only.
  static Reply once(Reply reply) {
    // With the limit of one, a second identical request gets past the script to the real route.
    // The ban test depends on this: the first try fails, the second really bans.
    reply.times = 1;
    return reply;
  }

  // Types the query into the picker and waits for its answer.
  void find(PeoplePicker* picker, std::string const& text) {
    // ChangeValue sends no text event, so typing alone starts nothing here and search() has to be
    // called by hand.
    picker->textboxes["query"]->ChangeValue(wxString::FromUTF8(text));
    picker->search();
    // The list still holds the last search's person until this one answers.
    pumpUntil([&] { return picker->results.items.size() == 1 && picker->results.items[0].username == text; });
    settle(20ms);
  }

  // Shorthand for a place in a bubble: as("member") is an active member, as("member", "invited")
  // somebody who was asked but is not in yet.
  static BubbleRoutes::Member as(std::string role, std::string status = "active") {
    return {std::move(role), std::move(status), true, ""};
  }
};

class SignedOutTest : public BubblesTest {
 protected:
  // Skips signIn() and changes nothing else, so a difference from the signed-in tests comes from
  // the missing session.
  SignedOutTest() : BubblesTest(false) {}
};

// ---- The page ----------------------------------------------------------------------

TEST_F(SignedOutTest, APublicBubbleShowsItsSummaryAndFeedOnly) {
  add("b-pub", "Knit & Purl", "public");
  auto* page = opened(new BubbleView(stack, context, "b-pub"));
  EXPECT_EQ(page->getTitle(), "Knit & Purl");
  EXPECT_EQ(page->textboxes["summary"]->GetValue().utf8_string(), "Knit & Purl\nA bubble by Cleo Park (@cleopark)\nPublic bubble\n1 member");
  // Loops over the whole button map instead of naming buttons, so one added later is covered too
  // and must also stay hidden from a visitor.
  for (auto const& [name, button] : page->buttons) EXPECT_FALSE(button->IsShown()) << name;  // no share host in tests
  EXPECT_FALSE(page->checkboxes["notify"]->IsShown());
  EXPECT_NE(page->feed, nullptr);
  // A visitor's page must not even ask for the members; hiding the answer afterwards would not
  // pass.
  EXPECT_EQ(requestsOnPath("GET", "/bubbles/b-pub/members"), 0u);

  add("b-app", "Book club", "approval");
  // The bubble itself still loads for a visitor, and opened() relies on that; what is withheld is
  // the feed, which is never created. The lock text then joins two parts, why the posts are hidden
  // and how to sign in.
  auto* locked = opened(new BubbleView(stack, context, "b-app"));
  EXPECT_EQ(locked->feed, nullptr);
  EXPECT_EQ(flat(locked->texts["lock"]->GetLabel()),
            "Request to join to see posts. Posts in this bubble are visible to members only. Sign in to join this "
            "bubble. Use File, Sign in.");
}

TEST_F(BubblesTest, AskingToJoinOnceThenCancelling) {
  add("b-app", "Book club", "approval");
  auto* page = opened(new BubbleView(stack, context, "b-app"));
  EXPECT_EQ(page->buttons["membership"]->GetLabel(), "Request to join");
  // One button serves the whole cycle: the same call asks to join, cancels the request or leaves,
  // depending on the user's present place. Both presses here run with no events pumped between
  // them, so the second meets a request that is still unanswered.
  page->pressMembership();
  page->pressMembership();  // while the first is on its way: nothing more
  ASSERT_TRUE(pumpUntil([&] { return saidText("Request sent"); }));
  EXPECT_EQ(requestsTo("POST", "/bubbles/b-app/join"), 1u);
  EXPECT_EQ(page->buttons["membership"]->GetLabel(), "Cancel request");
  EXPECT_EQ(flat(page->texts["lock"]->GetLabel()),
            "Your request is pending approval. You'll see posts here once a moderator approves your request.");

  page->pressMembership();  // not confirmed
  ASSERT_TRUE(pumpUntil([&] { return saidText("Request cancelled"); }));
  // Waited for separately, because the spoken line does not prove that the button has already been
  // relabelled.
  EXPECT_TRUE(pumpUntil([&] { return page->buttons["membership"]->GetLabel() == "Request to join"; }));
  EXPECT_EQ(requestsTo("DELETE", "/bubbles/b-app/join"), 1u);
}

TEST_F(BubblesTest, LeavingAsksFirstAndAPrivateBubblesPageCloses) {
  add("b-priv", "Book club", "private", as("member"));
  push(new BubbleBrowseView(stack, context));  // a page to go back to
  auto* page = opened(new BubbleView(stack, context, "b-priv"));
  EXPECT_FALSE(page->buttons["copy_link"]->IsShown());
  std::string asked;
  // wxTEST_DIALOG answers the modal dialog opened inside the call and fails if none appears, so
  // this also proves that leaving asks. The question's text is captured for the next check.
  wxTEST_DIALOG(page->pressMembership(), Answer(wxID_CANCEL, &asked));
  EXPECT_EQ(asked, "Leave Book club?");
  // Lets the program run idle before counting. Without it, a DELETE sent a moment late would go
  // unseen and the zero would prove nothing.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsTo("DELETE", "/bubbles/b-priv/join"), 0u);

  wxTEST_DIALOG(page->pressMembership(), Answer(wxID_OK, nullptr));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Left Book club"); }));
  // The page may already be destroyed here, so its pointer is compared and not followed.
  EXPECT_TRUE(pumpUntil([&] { return stack->current() != page; })) << "the page closed";
}

TEST_F(BubblesTest, AGoneBubbleAndARefusedNoticeSwitch) {
  // Pushed directly, not through opened(), because no bubble will ever arrive. The message lands
  // in the summary box, where the bubble's description would have been.
  auto* gone = push(new BubbleView(stack, context, "b-none"));
  wxString const unavailable = "This bubble isn't available. It may have been closed or removed.";
  EXPECT_TRUE(pumpUntil([&] { return gone->textboxes["summary"]->GetValue() == unavailable; }))
      << gone->textboxes["summary"]->GetValue();
  EXPECT_FALSE(gone->buttons["membership"]->IsShown());

  add("b-pub", "Garden", "public", as("member"));
  auto* page = opened(new BubbleView(stack, context, "b-pub"));
  auto* notify = page->checkboxes["notify"];
  ASSERT_TRUE(notify->IsShown());
  EXPECT_TRUE(notify->GetValue());
  service.api.script("PATCH", "/bubbles/b-pub/members/me/notifications", Reply::error(503, "UNAVAILABLE", "Down"));
  // SetValue changes the box without sending an event, so the handler is called by hand on the
  // next line, as a click would have done. The box goes from true to false, the service answers
  // 503, and it must end at true again.
  notify->SetValue(false);
  page->setNotify(false);
  ASSERT_TRUE(pumpUntil([&] { return saidText("Failed to update notifications. Please try again."); }));
  EXPECT_TRUE(notify->GetValue()) << "the switch went back";
}

// ---- The lists ---------------------------------------------------------------------

TEST_F(SignedOutTest, TheEntryIsBrowsing) {
  // The view is never pushed, so the stack does not own it and the test has to delete it. make()
  // picks the class: with nobody signed in there are no bubbles of one's own to list.
  std::unique_ptr<kit::ViewPanel> view(BubblesView::make(stack, context));
  EXPECT_NE(dynamic_cast<BubbleBrowseView*>(view.get()), nullptr);
  EXPECT_EQ(view->getTitle(), "Browse bubbles");
}

TEST_F(BubblesTest, InvitationsShowWithTheirCountAndACreatedBubbleShowsOnReturn) {
  add("b-i1", "Lantern Makers", "approval", as("member", "invited"));
  add("b-i2", "Tide Pool Readers", "private", as("member", "invited"));
  auto* view = push(new BubblesView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->invitations.rowCount() == 2 && view->loaded; }));
  EXPECT_TRUE(view->invitesList->window()->IsShown());
  // Invitations are counted apart from the user's own bubbles: the two seeded here give "Invites
  // (2)" and leave the status line at three.
  EXPECT_EQ(view->labels["invites"]->GetLabel(), "Invites (2)");
  // Being invited does not make the user a member, so the count is Cleo alone.
  EXPECT_EQ(view->invitations.rowText(0), "Lantern Makers, invited, 1 member, by Cleo Park");
  EXPECT_EQ(view->texts["status"]->GetLabel(), "3 bubbles");  // owner, member, waiting

  wxCommandEvent click(wxEVT_BUTTON, view->buttons["new"]->GetId());
  // Command() runs the button's handler at once, and the form opens modally inside it. The lambda
  // therefore works on the open form, and its return value closes it.
  wxTEST_DIALOG(view->buttons["new"]->Command(click),
                WithForm([&](kit::FormDialog* form) {
                  // The name is trimmed before it is sent, and a description of nothing but spaces
                  // is left out of the body altogether. Editing differs: there an absent
                  // description is sent as null.
                  form->body->textboxes.at("name")->ChangeValue("  Porch talk ");
                  form->body->textboxes.at("description")->ChangeValue("   ");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_EQ(json::parse(lastBody("POST", "/bubbles")), (json{{"name", "Porch talk"}, {"visibility", "public"}}));
  EXPECT_TRUE(saidText("Bubble created"));
  ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<BubbleView*>(stack->current()) != nullptr; }));
  // Going back shows the list again, which makes it reload: the three bubbles from before plus the
  // new one make four.
  stack->pop();
  EXPECT_TRUE(pumpUntil([&] { return view->mine.rowCount() == 4; })) << "shown again, the list reloads";
}

TEST_F(BubblesTest, BrowsingFetchesTheNextPageOnTheLastRow) {
  // Fifty bubbles are exactly two pages of 25, so the first answer leaves one more page to fetch
  // and the second completes the list.
  for (int i = 0; i < 50; ++i) add("b-x" + std::to_string(i), "Circle " + std::to_string(i), "public");
  auto* view = push(new BubbleBrowseView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->bubbles.rowCount() == 25; }));
  EXPECT_EQ(view->texts["status"]->GetLabel(), "25 bubbles, more available");
  EXPECT_EQ(requestsTo("GET", "/bubbles?limit=25&sort=popular"), 1u);
  ASSERT_TRUE(view->list->selectRow(24));
  // Rows count from zero, so 24 is the last of the first page, and reaching it asks for the next
  // one. onSelect is called directly, twice with no pumping between, to catch a second fetch of
  // the same cursor.
  view->list->onSelect(24);
  view->list->onSelect(24);  // while the page loads: nothing more
  ASSERT_TRUE(pumpUntil([&] { return saidText("25 more bubbles"); }));
  EXPECT_EQ(requestsTo("GET", "/bubbles?cursor=c1&limit=25&sort=popular"), 1u);
  // New rows go below the selected one, so a screen reader user keeps their place: still row 24,
  // now of 50.
  EXPECT_EQ(view->list->selectedRow(), std::optional<std::size_t>(24));
  EXPECT_EQ(view->bubbles.rowCount(), 50u);
}

// ---- The forms ---------------------------------------------------------------------

TEST_F(BubblesTest, AnUnchangedEditSendsEveryKeyAndTheLimitWaitsForThePlan) {
  add("b-mine", "Garden", "public", as("owner"));
  // Filled by hand with no description, to see how an absent value is sent back.
  sdk::models::Bubble bubble;
  bubble.public_id = "b-mine";
  bubble.name = "Garden";
  bubble.visibility = "public";
  bubble.is_owner = true;
  std::optional<sdk::models::Bubble> saved;
  wxTEST_DIALOG(editBubble(frame, context, CancelToken{}, bubble, [&](auto const& b) { saved = b; }, {}),
                WithForm([&](kit::FormDialog* form) {
                  submit(form);
                  return wxID_OK;
                }));
  // Compares the raw text, not parsed JSON, so that the explicit null shows. The keys come in
  // alphabetical order because nlohmann::json keeps objects sorted.
  EXPECT_EQ(lastBody("PATCH", "/bubbles/b-mine"), R"({"description":null,"name":"Garden","visibility":"public"})");
  EXPECT_TRUE(saidText("Changes saved"));
  ASSERT_TRUE(saved);

  // Approval or private bubbles on a plan that allows none.
  service.bubbleRoutes->setPlan(userId, {5, 0});
  // Holds back the plan's answer until open() is called, which makes the time between the
  // service's refusal and its explanation long enough to look at.
  auto gate = std::make_shared<localservice::Gate>();
  Reply plan = localservice::okReply({{"cooldown_seconds", 0}, {"max_bubbles", 5}, {"max_duration_seconds", 600}, {"max_pins", 3},
                        {"max_playlist_items", 100}, {"max_playlists", 10}, {"max_private_bubbles", 0},
                        {"plan_name", "Free"}, {"plan_slug", "free"}, {"url_import_cooldown_seconds", 0},
                        {"url_imports_per_day", 3}});
  plan.gate = gate;
  service.api.script("GET", "/subscriptions/me", plan);
  wxTEST_DIALOG(createBubble(frame, context, {}), WithForm([&](kit::FormDialog* form) {
                  form->body->textboxes.at("name")->ChangeValue("Secret garden");
                  form->body->choices.at("visibility")->SetSelection(2);
                  form->submit();
                  // The bubble is posted without waiting for the plan. The service refuses it
                  // because the plan allows no private bubbles, and the pause after this gives
                  // that refusal time to arrive. The form must stay busy all the same, since the
                  // text it will show depends on the plan.
                  EXPECT_TRUE(pumpUntil([&] { return requestsOnPath("POST", "/bubbles") > 0; }));
                  settle(100ms);
                  EXPECT_TRUE(form->isBusy()) << "busy until the plan answers";
                  gate->open();
                  EXPECT_TRUE(pumpUntil([&] { return !form->isBusy(); }));
                  EXPECT_EQ(flat(form->body->texts.at("error")->GetLabel()),
                            "Approval and private bubbles need a paid plan. Upgrade to make one, or set this bubble to "
                            "public.");
                  // After the refusal the form is idle but still open, so the test has to close it
                  // itself.
                  return wxID_CANCEL;
                }));
  EXPECT_FALSE(saidText("Bubble created"));
}

// ---- The member lists --------------------------------------------------------------

TEST_F(BubblesTest, AManagerOfAPrivateBubbleModeratesAndHearsEveryOutcome) {
  add("b-mine", "Quiet Letters", "private", as("owner"));
  service.bubbleRoutes->setMember("u-bb-ann", "b-mine", as("member"));
  service.bubbleRoutes->setMember("u-bb-dan", "b-mine", as("member", "invited"));
  auto* view = opened(new BubbleMembersView(stack, context, "b-mine"));
  // Two rows: the owner and Ann. Dan is only invited and belongs to another of the lists.
  ASSERT_TRUE(pumpUntil([&] { return view->source.items.size() == 2; }));
  // A private bubble offers no "Join requests" list; the approval bubble in the next test does.
  EXPECT_EQ(choiceItems(view->choices["show"]), (std::vector<std::string>{"Members", "Invited", "Muted", "Banned"}));
  EXPECT_TRUE(view->choices["show"]->IsShown());
  EXPECT_TRUE(view->buttons["invite"]->IsShown());
  EXPECT_EQ(view->getTitle(), "Members of Quiet Letters");

  ASSERT_TRUE(view->list->selectById("u-bb-ann"));
  auto menu = view->actionsMenu();
  ASSERT_TRUE(menu);
  // GetItemLabel returns the label with its mnemonic mark, so the access key is checked as well.
  EXPECT_EQ(menu->GetMenuItems()[0]->GetItemLabel(), "View Ann Fisher's &profile");
  // The scripted 404 answers in place of the route, so Ann stays a member in the service and can
  // be selected again for the ban.
  service.api.script("POST", "/bubbles/b-mine/members/u-bb-ann/mute", once(Reply::error(404, "NOT_FOUND", "Gone")));
  ASSERT_TRUE(choose(*menu, "Mute Ann Fisher"));
  EXPECT_TRUE(pumpUntil([&] { return saidText("Ann Fisher is no longer in that list."); }));

  service.api.script("POST", "/bubbles/b-mine/members/u-bb-ann/ban", once(Reply::error(500, "INTERNAL", "Boom")));
  ASSERT_TRUE(view->list->selectById("u-bb-ann"));
  menu = view->actionsMenu();
  // Banning opens a confirmation, and its label ends in an ellipsis to say so; muting above went
  // ahead without a dialog.
  wxTEST_DIALOG(choose(*menu, wxString::FromUTF8("Ban Ann Fisher…")), Answer(wxID_OK, nullptr));
  EXPECT_TRUE(pumpUntil([&] { return saidText("Failed to ban Ann Fisher. Please try again."); }));
  ASSERT_TRUE(view->list->selectById("u-bb-ann"));
  menu = view->actionsMenu();
  wxTEST_DIALOG(choose(*menu, wxString::FromUTF8("Ban Ann Fisher…")), Answer(wxID_OK, nullptr));
  EXPECT_TRUE(pumpUntil([&] { return saidText("Banned Ann Fisher"); }));
  // The scripted failure and the retry that reached the route. The list then drops from two rows
  // to the owner alone.
  EXPECT_EQ(requestsTo("POST", "/bubbles/b-mine/members/u-bb-ann/ban"), 2u);
  EXPECT_TRUE(pumpUntil([&] { return view->source.items.size() == 1; }));
}

TEST_F(BubblesTest, APlainMemberSeesOnlyMembersAndTheLastRequestApproved) {
  add("b-plain", "Night Walks", "public", as("member"));
  auto* plain = opened(new BubbleMembersView(stack, context, "b-plain"));
  // With a single list on offer there is nothing to choose between, so the choice is hidden
  // altogether.
  ASSERT_TRUE(pumpUntil([&] { return plain->offered.size() == 1; }));
  EXPECT_FALSE(plain->choices["show"]->IsShown());
  EXPECT_FALSE(plain->buttons["invite"]->IsShown());

  add("b-app", "Porch Choir", "approval", as("owner"));
  service.bubbleRoutes->setMember("u-bb-bob", "b-app", as("member", "pending"));
  // Opens straight on the waiting requests instead of on the members, so the one row is Bob.
  auto* view = opened(new BubbleMembersView(stack, context, "b-app", format::MemberList::Pending));
  ASSERT_TRUE(pumpUntil([&] { return view->source.items.size() == 1; }));
  EXPECT_EQ(view->choices["show"]->GetStringSelection(), "Join requests (1)");
  ASSERT_TRUE(view->list->selectRow(0));
  auto menu = view->actionsMenu();
  ASSERT_TRUE(choose(*menu, "Approve Bob Marsh"));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Approved Bob Marsh"); }));
  EXPECT_TRUE(pumpUntil([&] { return view->texts["status"]->GetLabel() == "No requests waiting."; }));
  // The count is part of the label while somebody waits and disappears at zero, so it never reads
  // "Join requests (0)".
  EXPECT_EQ(view->choices["show"]->GetString(1), "Join requests");

  // The service's own words for a 403 are shown as they are, in the status line.
  service.api.script("GET", "/bubbles/b-app/members", Reply::error(403, "FORBIDDEN", "Only owners and moderators can see this list."));
  view->loadList(false);
  EXPECT_TRUE(pumpUntil(
      [&] { return view->texts["status"]->GetLabel() == "Only owners and moderators can see this list."; }));
}

TEST_F(BubblesTest, InvitingMarksWhoIsInAndSpeaksWhoGotInAndWhoWasRefused) {
  add("b-mine", "Quiet Letters", "private", as("owner"));
  service.bubbleRoutes->setMember("u-bb-dan", "b-mine", as("member", "invited"));
  auto* view = opened(new BubbleMembersView(stack, context, "b-mine"));
  ASSERT_TRUE(pumpUntil([&] { return view->source.items.size() == 1; }));
  wxButton* invite = view->buttons["invite"];
  ASSERT_TRUE(invite->IsShown());
  // Forgets what opening the view announced, so the checks below can match only what inviting
  // says.
  services.announcer.spoken.clear();
  wxCommandEvent click(wxEVT_BUTTON, invite->GetId());
  click.SetEventObject(invite);
  wxTEST_DIALOG(invite->ProcessWindowEvent(click), WithForm([&](kit::FormDialog* form) {
                  EXPECT_EQ(form->GetTitle(), "Invite people to Quiet Letters");
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  // Submitting with nobody chosen speaks a hint and leaves the form open, so the
                  // test can go on using it.
                  submit(form);
                  EXPECT_TRUE(saidText("Choose someone first"));
                  find(picker, "danreyes");
                  EXPECT_TRUE(pumpUntil([&] { return picker->results.rowText(0).ends_with(", already invited"); }))
                      << picker->results.rowText(0);
                  find(picker, "annfisher");
                  // find() waits until the person searched for is the single result, so row 0 is
                  // certainly Ann. The next search replaces the results but must not forget who
                  // was chosen.
                  picker->toggle(0);
                  find(picker, "bobmarsh");
                  picker->toggle(0);
                  EXPECT_EQ(picker->chosenPeople().size(), 2u);
                  // Bob is banned while the form is open; the service refuses him.
                  service.bubbleRoutes->setMember("u-bb-bob", "b-mine", as("member", "banned"));
                  submit(form);
                  return wxID_OK;
                }));
  std::string const summary =
      "Invited Ann Fisher. Couldn't invite Bob Marsh: Bob Marsh is banned from this bubble.";
  ASSERT_TRUE(pumpUntil([&] { return saidText(summary); }));
  // Both outcomes come as one announcement, and as the last one. Spoken separately at interrupt
  // priority, the second could cut off the first.
  EXPECT_EQ(services.announcer.spoken.back(),
            talvoro::testing::RecordingAnnouncer::Spoken(summary, a11y::Priority::interrupt));
  // One request per person, so Bob's refusal does not undo Ann's invitation.
  EXPECT_EQ(requestsTo("POST", "/bubbles/b-mine/invites"), 2u);
  auto const ann = service.bubbleRoutes->member("u-bb-ann", "b-mine");
  ASSERT_TRUE(ann.has_value());
  EXPECT_EQ(ann->status, "invited");
  EXPECT_EQ(service.bubbleRoutes->member("u-bb-bob", "b-mine")->status, "banned");
}

}  // namespace
}  // namespace talvoro::ui::testing
