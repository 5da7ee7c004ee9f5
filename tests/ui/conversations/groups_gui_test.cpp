// The people picker, the new-conversation and add-people dialogs, the
// details page of a conversation and the Messages tab's actions against the
// local service in process (fixture in conversations_fixture.h).
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <fstream>

#include "tests/support/form_answer.h"
#include "tests/support/menu_items.h"
#include "tests/support/temp_dir.h"
#include "tests/support/text_answer.h"
#include "tests/ui/conversations/conversations_fixture.h"
#include "tools/localservice/records.h"
#include "ui/conversations/conversation_actions.h"
#include "ui/conversations/conversation_info_view.h"
#include "ui/conversations/people_picker.h"
#include "ui/pictures/photo_rules.h"

namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using localservice::Reply;
using talvoro::testing::TypeText;
using talvoro::testing::WithForm;

// A wall clock that stands still at one moment.
class FixedTime final : public TimeSource {
 public:
  // In the initialiser the outer name is the member and the inner one the parameter.
  explicit FixedTime(WallTime at) : at(at) {}
  WallTime now() const override { return at; }
  // There is no ticker to hand out, so this clock suits only code that reads now() and never waits
  // for ticks.
  std::unique_ptr<Ticker> ticker(std::function<void()>) override { return nullptr; }

 private:
  WallTime at;
};

// Tests act through the pages and dialogs, then check three things against each other: what was
// spoken, what was sent, and what the service's own records hold. The helpers wait for answers, so
// a test body can read top to bottom without timing of its own.
class GroupsTest : public ConversationsTest {
 protected:
  // The records go straight into the service's world, so its mutex is held for the whole
  // constructor body. The seven usernames share the ending _g, which lets one search for "_g" list
  // several people at once.
  GroupsTest() {
    std::lock_guard lock(service.world().mutex);
    for (auto const& [id, username, name] : std::vector<std::array<std::string, 3>>{
             {"g-ana", "ana_g", "Ana Gomez"}, {"g-ann", "ann_g", "Ann"},       {"g-bo", "bo_g", "Bo"},
             {"g-mo", "mo_g", "Mo"},          {"g-ada", "ada_g", "Ada"},       {"g-vic", "vic_g", "Vic"},
             {"g-uma", "uma_g", "Uma"}})
      service.world().profiles.push_back(localservice::personRecord(id, username, name, "2026-09-01T09:00:00Z"));
    // Added only when missing, so that the world doesn't end up with two profiles under the user's
    // id.
    if (service.world().profile(userId) == nullptr)
      service.world().profiles.push_back(localservice::personRecord(userId, "ann_me", "Ann Me", "2026-09-01T09:00:00Z"));
    // Counting replaces the real refresh, so a test can tell that an action asked for new counts
    // exactly once, or that a failed one didn't ask again.
    context.refreshCounts = [this] { ++countRefreshes; };
  }

  // Parsing runs with exceptions off. A body that isn't JSON becomes a discarded value, which
  // equals no expected object, so the comparison in the test fails instead of an exception ending
  // it.
  json lastJson(std::string const& method, std::string const& path) const {
    return json::parse(lastBodyOf(method, path), nullptr, false);
  }

  // Types the query and waits for the answer.
  void find(PeoplePicker* picker, std::string const& text) {
    // ChangeValue raises no text event, unlike SetValue, so the search starts only with the
    // explicit call below.
    picker->textboxes["query"]->ChangeValue(wxString::FromUTF8(text));
    // Taken before the search starts. Without this count the wait could be satisfied by an earlier
    // request that was answered long ago.
    auto const before = service.api.requests().size();
    picker->search();
    // An answered request isn't enough, because the picker must also have handled the answer,
    // which shows when the label leaves the searching text. A blank query sends nothing and would
    // wait here until pumpUntil gives up, so tests of blank queries call search() themselves.
    pumpUntil([&] {
      auto const all = service.api.requests();
      return all.size() > before && all.back().status != 0 &&
             picker->texts["status"]->GetLabel() != wxString::FromUTF8("Searching\u2026");
    });
    settle(20ms);
  }

  // Looks only through the current results, so a find that matches the person must come first. It
  // goes through toggle, which also takes back a choice, so call it once per person. An unknown id
  // fails the test but doesn't stop it.
  void choosePerson(PeoplePicker* picker, std::string const& id) {
    for (std::size_t i = 0; i < picker->results.items.size(); ++i)
      if (picker->results.items[i].id == id) return picker->toggle(i);
    ADD_FAILURE() << "not found: " << id;
  }

  // Covers both outcomes: a form refused by its own checks has nothing to wait for, and one that
  // sent a request is waited for until the answer is in. Don't use it while a reply is held back
  // by a gate, as the form stays busy until the gate opens.
  void submit(kit::FormDialog* form) {
    form->submit();
    pumpUntil([&] { return !form->isBusy(); });
  }

  // A group the user owns with Ann (admin) and Bo (member), Zed invited by Ann.
  std::int64_t ownedGroup() {
    // The user is listed first and keeps the owner's role without a setRole call. The invitation
    // to g-uma comes from g-ann and not from the user, which the tests about who may cancel it
    // depend on.
    auto const id = talks->add("group", "Book club", {userId, "g-ann", "g-bo"});
    talks->setRole(id, "g-ann", "admin");
    talks->invite(id, "g-uma", "g-ann");
    return id;
  }

  // Returns once the details have arrived, so callers may read conversationDetail straight away.
  // It uses EXPECT because the ASSERT macros return without a value and can't be used in a
  // function that returns a pointer.
  ConversationInfoView* openInfo(std::int64_t id) {
    auto* page = push(new ConversationInfoView(stack, context, id));
    EXPECT_TRUE(pumpUntil([&] { return page->conversationDetail.has_value(); }));
    settle(50ms);
    return page;
  }

  // IsShown reads the button's own flag, not whether its parents are visible, so it works whatever
  // page is in front.
  bool shown(ConversationInfoView* page, char const* button) { return page->buttons[button]->IsShown(); }

  // Starts at zero for each test, since GoogleTest builds a new fixture object every time.
  int countRefreshes = 0;
};

TEST_F(GroupsTest, ThePickerFindsOthersChoosesAndShowsTheGroupBox) {
  PeoplePicker* picker = nullptr;
  // The lambda plays the person at the dialog, and the id it returns is the dialog's result.
  // Returning wxID_CANCEL at the end leaves without starting anything.
  wxTEST_DIALOG(
      conversationActions::startConversation(frame, context, CancelToken{}), WithForm([&](kit::FormDialog* form) {
        // The cast is unchecked. It holds because the dialogs opened in these tests carry a
        // PeoplePicker as their body.
        picker = static_cast<PeoplePicker*>(form->body);
        // Spaces alone count as no query: the hint is spoken and the status keeps its prompt. The
        // find helper isn't used here, as it would wait for a request that never comes.
        picker->textboxes["query"]->ChangeValue("   ");
        picker->search();
        EXPECT_TRUE(saidText("Type a name first"));
        EXPECT_EQ(picker->texts["status"]->GetLabel(), "Type a name and press Enter.");

        find(picker, "ana_g");
        EXPECT_EQ(requestsTo("GET", "/search/profiles?q=ana_g&limit=25"), 1u);
        EXPECT_EQ(picker->texts["status"]->GetLabel(),
                  "1 people found. Enter or Space chooses, Alt+Enter shows their profile.");
        // The first result is selected by itself, so Enter or Space can act without moving first.
        EXPECT_EQ(picker->resultsList->selectedRow(), std::optional<std::size_t>(0));

        // Only oneself: nobody.
        find(picker, "ann_me");
        EXPECT_EQ(picker->texts["status"]->GetLabel(), "No people found");
        EXPECT_TRUE(saidText("No people found"));
        EXPECT_TRUE(picker->results.items.empty());

        find(picker, "_g");
        choosePerson(picker, "g-ana");
        EXPECT_TRUE(saidText("Ana Gomez chosen"));
        EXPECT_TRUE(picker->chosenList->window()->IsShown());
        // One person means a direct conversation, which has no name. The box appears with the
        // second choice and goes again when the number drops back to one.
        EXPECT_FALSE(picker->textboxes["group_name"]->IsShown());
        choosePerson(picker, "g-bo");
        EXPECT_TRUE(picker->textboxes["group_name"]->IsShown());
        picker->textboxes["group_name"]->ChangeValue("Walkers");
        EXPECT_EQ(picker->chosen.rowText(0), "Ana Gomez, @ana_g");
        // A new search marks those chosen.
        find(picker, "bo_g");
        EXPECT_EQ(picker->results.rowText(0), "Bo, @bo_g, chosen");
        auto menu = picker->resultActionsMenu();
        EXPECT_TRUE(menu);
        // A null menu is guarded with an if, since ASSERT can't be used in a lambda that returns
        // an id.
        if (menu) {
          EXPECT_EQ(menuLabels(*menu), (std::vector<std::string>{"Un&choose\tSpace", "View &profile\tAlt+Enter"}));
        }
        // The argument is a position in the chosen list, where Ana is 0 and Bo is 1. Bo goes
        // first, so Ana still stands at 0 for the next call.
        picker->unchoose(1);
        EXPECT_TRUE(saidText("Bo removed"));
        EXPECT_FALSE(picker->textboxes["group_name"]->IsShown());
        EXPECT_EQ(picker->groupName(), "Walkers");  // kept while hidden
        picker->unchoose(0);
        EXPECT_FALSE(picker->chosenList->window()->IsShown());
        return wxID_CANCEL;
      }));
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(GroupsTest, AGroupStartsWithItsOutcomeAndOpensUnderTheTypedName) {
  // Makes the service turn Vic away, so three chosen people give the mixed outcome of two added
  // and one not.
  talks->blocksEveryone("g-vic");
  wxTEST_DIALOG(conversationActions::startConversation(frame, context, CancelToken{}),
                WithForm([&](kit::FormDialog* form) {
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  // Nobody is chosen yet, so the form refuses and stays open for the steps that
                  // follow.
                  submit(form);
                  EXPECT_TRUE(saidText("Choose someone first"));
                  find(picker, "_g");
                  choosePerson(picker, "g-ana");
                  choosePerson(picker, "g-bo");
                  choosePerson(picker, "g-vic");
                  // With three people chosen a name is required, and one made of spaces counts as
                  // missing. Focus must then move to the name box.
                  picker->textboxes["group_name"]->ChangeValue("  ");
                  submit(form);
                  EXPECT_TRUE(saidText("Name the group first"));
                  EXPECT_FALSE(focusRequests.empty());
                  // Calling back() on an empty list is undefined, so the check above is repeated
                  // as a condition.
                  if (!focusRequests.empty()) {
                    EXPECT_EQ(focusRequests.back(), picker->textboxes["group_name"]);
                  }
                  // Neither refused submit may reach the service.
                  EXPECT_EQ(requestsOnPath("POST", "/conversations"), 0u);
                  // The spaces around the name are trimmed before sending: "  Walkers " goes out
                  // as "Walkers".
                  picker->textboxes["group_name"]->ChangeValue("  Walkers ");
                  submit(form);
                  return wxID_OK;
                }));
  // Comparing parsed JSON ignores the order of keys but not of array items, so the ids must come
  // in the order they were chosen. Vic is sent too, because it is the service that decides who can
  // be added.
  EXPECT_EQ(lastJson("POST", "/conversations"),
            json::parse(R"({"name":"Walkers","participant_ids":["g-ana","g-bo","g-vic"],"type":"group"})"));
  EXPECT_TRUE(saidText("Group started. 2 added, 1 couldn't be added"));
  EXPECT_EQ(countRefreshes, 1);
  auto* page = dynamic_cast<ConversationView*>(stack->current());
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->getTitle(), "Walkers");
  // The user, Ana and Bo make three; Vic isn't among them.
  EXPECT_EQ(talks->membersOf(page->conversationId).size(), 3u);
}

TEST_F(GroupsTest, OnePersonOpensTheDirectConversationAndCancelWhileHeldIsSilent) {
  wxTEST_DIALOG(conversationActions::startConversation(frame, context, CancelToken{}),
                WithForm([&](kit::FormDialog* form) {
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  find(picker, "ann_g");
                  choosePerson(picker, "g-ann");
                  submit(form);
                  return wxID_OK;
                }));
  ASSERT_TRUE(pumpUntil([&] { return dynamic_cast<ConversationView*>(stack->current()) != nullptr; }));
  // A single choice sends the direct type and no name key at all.
  EXPECT_EQ(lastJson("POST", "/conversations"), json::parse(R"({"participant_ids":["g-ann"],"type":"direct"})"));

  // The gate keeps the reply back until open() is called, which lets the dialog be cancelled while
  // its request is still under way.
  auto gate = std::make_shared<localservice::Gate>();
  Reply held = Reply::json(200, R"({"data":{"conversation":{"id":999}},"success":true})");
  held.gate = gate;
  // Only one request gets the scripted reply; later ones go to the service itself.
  held.times = 1;
  service.api.script("POST", "/conversations", held);
  // Remembered so the test can show that the late answer opens no page on top of this one.
  auto* before = stack->current();
  quiet();
  wxTEST_DIALOG(conversationActions::startConversation(frame, context, CancelToken{}),
                WithForm([&](kit::FormDialog* form) {
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  find(picker, "_g");
                  choosePerson(picker, "g-ana");
                  choosePerson(picker, "g-bo");
                  picker->textboxes["group_name"]->ChangeValue("Held");
                  // Submits directly, not through the helper, which would wait for a form that
                  // can't finish while the gate is closed.
                  form->submit();
                  // The count is two because the direct conversation above already sent one POST
                  // to this path.
                  pumpUntil([&] { return requestsOnPath("POST", "/conversations") == 2; });
                  return wxID_CANCEL;
                }));
  // Opened after the dialog has gone. The answer now belongs to a cancelled action, so it must
  // neither open conversation 999 nor say that a group was started.
  gate->open();
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("POST", "/conversations"), 2u);
  EXPECT_EQ(stack->current(), before);
  for (auto const& text : said()) EXPECT_EQ(text.find("Group"), std::string::npos) << text;
}

TEST_F(GroupsTest, SignedOutTheCommandOnlySpeaks) {
  signOut();
  // There is no dialog expectation around this call, because without a sign-in no dialog may open.
  conversationActions::startConversation(frame, context, CancelToken{});
  EXPECT_TRUE(saidText("Sign in to send messages"));
}

TEST_F(GroupsTest, TheDetailsPageShowsWhatAnAdminMayDoAndADirectOnlyProfileAndMute) {
  // Ann is listed first here and the user second, so the user's admin role comes from the setRole
  // call and their row is number 1.
  auto const id = talks->add("group", "Book club", {"g-ann", userId, "g-bo"});
  talks->setRole(id, userId, "admin");
  talks->setMembersCanAdd(id, false);
  auto* page = openInfo(id);
  EXPECT_EQ(page->getTitle(), "Book club info");
  EXPECT_EQ(page->textboxes["summary"]->GetValue(), "Book club\n3 members\nYou're an admin\nOnly admins can add people");
  for (char const* name : {"add", "rename", "mute", "leave"}) EXPECT_TRUE(shown(page, name)) << name;
  EXPECT_FALSE(shown(page, "profile"));
  EXPECT_EQ(page->buttons["mute"]->GetLabel(), wxString::FromUTF8("Mute\u2026"));
  EXPECT_TRUE(page->checkboxes["only_admins"]->IsShown());
  // The box states the opposite of the stored setting: members_can_add false shows as ticked.
  EXPECT_TRUE(page->checkboxes["only_admins"]->GetValue());
  EXPECT_EQ(page->memberSource.rowText(1), "You, admin");
  EXPECT_FALSE(page->invitedList->window()->IsShown());

  // Puts the direct conversation with id 42 in place, which is opened next.
  withAna(1);
  auto* direct = openInfo(42);
  EXPECT_EQ(direct->getTitle(), "Ana Ferreira info");
  EXPECT_TRUE(shown(direct, "profile"));
  EXPECT_TRUE(shown(direct, "mute"));
  for (char const* name : {"add", "rename", "photo", "leave"}) EXPECT_FALSE(shown(direct, name)) << name;
  EXPECT_FALSE(direct->memberList->window()->IsShown());
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(GroupsTest, AnOlderLoadAnsweringLastDoesNotBringBackTheOldName) {
  auto const id = ownedGroup();
  auto* page = openInfo(id);
  // The stale reply differs from the real group in its name and has no participants. Were it
  // applied, both the title and the member count checked at the end would change.
  Reply old = Reply::json(200, json{{"data", {{"id", id}, {"type", "group"}, {"name", "Old name"}, {"invitations", json::array()},
                                              {"is_messaging_blocked", false}, {"managed", false}, {"members_can_add", true},
                                              {"my_photo_notice", {{"decided_at", ""}, {"kind", ""}}},
                                              {"participants", json::array()}, {"created_at", ""}}},
                                    {"success", true}}
                                   .dump());
  auto gate = std::make_shared<localservice::Gate>();
  old.gate = gate;
  old.times = 1;
  auto const path = "/conversations/" + std::to_string(id);
  service.api.script("GET", path, old);
  // Opening the page has already loaded it, so requests are counted from here and not from zero.
  auto const loads = requestsOnPath("GET", path);
  page->load();  // answered late with the old name
  // Waiting for the first request before asking again makes sure that it, and not the second load,
  // takes the held reply.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", path) == loads + 1; }));
  page->load();  // answered at once
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", path) == loads + 2; }));
  // One request is still held by the gate, so this settles with that one outstanding. The newer
  // answer is applied before the older one is released.
  ASSERT_TRUE(settleIdle(1));
  gate->open();
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(page->getTitle(), "Book club info");
  EXPECT_EQ(page->memberSource.items.size(), 3u);
}

TEST_F(GroupsTest, TheOwnerHandsOverOwnershipAndRemovesAndCancels) {
  auto const id = ownedGroup();
  auto* page = openInfo(id);
  // Rows follow the order of members: the user, Ann, Bo. Since Ann is already an admin, her menu
  // offers to make her a member.
  ASSERT_TRUE(page->memberList->selectRow(1));  // Ann, admin
  auto menu = page->memberActionsMenu();
  ASSERT_TRUE(menu);
  EXPECT_EQ(menuLabels(*menu), (std::vector<std::string>{"View Ann's &profile", "Make Ann a member", "Make Ann the owner",
                                                      "&Remove Ann from the group\u2026"}));
  // Handing over ownership asks first, and cancelling the question must send nothing.
  wxTEST_DIALOG(runItem(*menu, "Make Ann the owner"), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("PUT", "/conversations/" + std::to_string(id) + "/members/g-ann/role"), 0u);
  wxTEST_DIALOG(runItem(*menu, "Make Ann the owner"), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Ann is now the owner"); }));
  EXPECT_EQ(lastJson("PUT", "/conversations/" + std::to_string(id) + "/members/g-ann/role"), json::parse(R"({"role":"owner"})"));
  // The former owner becomes an admin, not a plain member, and the page shows that by itself. As
  // an admin the user can still cancel Ann's invitation and remove Bo below.
  ASSERT_TRUE(pumpUntil([&] { return page->textboxes["summary"]->GetValue().Contains("You're an admin"); }));

  ASSERT_TRUE(page->invitedList->window()->IsShown());
  auto cancel = page->invitationActionsMenu();
  ASSERT_TRUE(cancel);
  runItem(*cancel, "&Cancel invitation");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Invitation to Uma cancelled"); }));
  // Uma's was the only invitation, so the whole list is hidden once it is cancelled.
  ASSERT_TRUE(pumpUntil([&] { return !page->invitedList->window()->IsShown(); }));

  // Selected by id, so the step doesn't rest on row positions after the page has changed.
  ASSERT_TRUE(page->memberList->selectById("g-bo"));
  auto remove = page->memberActionsMenu();
  wxTEST_DIALOG(runItem(*remove, "&Remove Bo from the group\u2026"), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Bo removed from the group"); }));
  EXPECT_EQ(talks->membersOf(id).size(), 2u);
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(GroupsTest, AMemberCannotCancelAnotherInvitationAndAManagedGroupOffersNothing) {
  auto const id = ownedGroup();
  // Ann made the invitation, so a plain member has no right to cancel it. The refusal gives no
  // menu but speaks the reason.
  talks->setRole(id, userId, "member");
  auto* page = openInfo(id);
  EXPECT_FALSE(page->invitationActionsMenu());
  EXPECT_TRUE(saidText("Only whoever invited them, or an admin, can cancel this invitation"));
  talks->setManaged(id, true);
  // The setting was changed behind the page's back in the service, so the page learns of it only
  // by loading again.
  page->load();
  ASSERT_TRUE(pumpUntil([&] { return page->conversationDetail->managed; }));
  quiet();
  EXPECT_FALSE(page->invitationActionsMenu());
  // In a managed group the command gives neither a menu nor a reason.
  EXPECT_TRUE(said().empty());
  ASSERT_TRUE(page->memberList->selectRow(2));
  EXPECT_EQ(page->memberActionsMenu()->GetMenuItemCount(), 1u);
}

TEST_F(GroupsTest, GroupSettingsRenameDescribeAndTheSettingRevertsOnFailure) {
  auto const id = ownedGroup();
  auto* page = openInfo(id);
  std::string const path = "/conversations/" + std::to_string(id);
  // A blank name is refused before any request goes out.
  wxTEST_DIALOG(page->rename(), TypeText("   "));
  EXPECT_TRUE(saidText("A group needs a name"));
  EXPECT_EQ(requestsOnPath("PATCH", path), 0u);
  // Outer spaces are trimmed while the ampersand must survive as typed, in the speech, the request
  // and the title alike.
  wxTEST_DIALOG(page->rename(), TypeText(" Readers & co "));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Renamed to Readers & co"); }));
  EXPECT_EQ(lastJson("PATCH", path), json::parse(R"({"name":"Readers & co"})"));
  ASSERT_TRUE(pumpUntil([&] { return page->getTitle() == "Readers & co info"; }));

  // A failed change puts the box back.
  Reply refused = Reply::error(500, "INTERNAL", "Try later");
  refused.times = 1;
  service.api.script("PATCH", path, refused);
  auto* box = page->checkboxes["only_admins"];
  ASSERT_FALSE(box->GetValue());
  // SetValue raises no checkbox event, so the handler is called by hand on the next line. Ticking
  // the box means that members can't add people, hence the false.
  box->SetValue(true);
  page->setMembersCanAdd(false);
  ASSERT_TRUE(pumpUntil([&] { return saidText("Couldn't change that: Try later"); }));
  EXPECT_FALSE(box->GetValue());
  // The scripted failure is used up, so this second try reaches the service and succeeds.
  page->setMembersCanAdd(false);
  ASSERT_TRUE(pumpUntil([&] { return saidText("Only admins can add people"); }));
  EXPECT_EQ(lastJson("PATCH", path), json::parse(R"({"members_can_add":false})"));

  // Clearing a description sends it empty.
  std::string const photo = path + "/photo";
  // The answer is scripted, so this part checks what is sent and spoken, not what the service
  // stores. An empty text is valid here, while an empty group name is not.
  Reply described = Reply::json(200, R"({"data":{"public_id":"gp","status":"active"},"success":true})");
  described.times = 1;
  service.api.script("PATCH", photo, described);
  wxTEST_DIALOG(page->describePhoto(), TypeText(""));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Description cleared"); }));
  EXPECT_EQ(lastJson("PATCH", photo), json::parse(R"({"description":""})"));
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

// The photo chosen through the file dialog is sent as it is, with its type,
// and waits for review; a file that is no photo is refused before sending.
TEST_F(GroupsTest, APhotoChosenThroughTheFileDialogIsSentForReview) {
  auto const id = ownedGroup();
  auto* page = openInfo(id);
  std::string const photo = "/conversations/" + std::to_string(id) + "/photo";
  talvoro::testing::TempDir dir;
  // The length is given so that exactly these bytes are taken: 8 of PNG signature and 14 of text
  // make 22.
  std::string const bytes("\x89PNG\r\n\x1a\n porch at dusk", 22);
  auto const picture = dir.path() / "porch.png";
  // Binary mode keeps the line-end bytes from being changed on Windows. The temporary stream
  // closes at the end of the statement, so the file is complete before the dialog picks it.
  std::ofstream(picture, std::ios::binary) << bytes;
  auto const notes = dir.path() / "notes.txt";
  std::ofstream(notes) << "not a photo";

  wxTEST_DIALOG(page->uploadPhoto(), wxExpectModal<wxFileDialog>(wxString::FromUTF8(notes.string())));
  EXPECT_TRUE(saidText(kNotAPhoto));
  EXPECT_EQ(requestsOnPath("PUT", photo), 0u);

  wxTEST_DIALOG(page->uploadPhoto(), wxExpectModal<wxFileDialog>(wxString::FromUTF8(picture.string())));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Photo sent for review"); }));
  auto const sent = service.api.requests();
  // Searches from the back to find the latest upload, and the check after it must stop the test
  // before a missing one is dereferenced.
  auto const put = std::find_if(sent.rbegin(), sent.rend(), [&](auto const& r) { return r.method == "PUT" && r.path == photo; });
  ASSERT_NE(put, sent.rend());
  EXPECT_EQ(put->body, bytes);
  EXPECT_EQ(put->header("Content-Type").value_or(""), "image/png");
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(GroupsTest, TheOwnerLeavesAndBothPagesOfTheGroupClose) {
  auto const id = talks->add("group", "Walkers", {userId, "g-mo", "g-ada"});
  talks->setRole(id, "g-ada", "admin");
  auto* root = push(new ConversationsView(stack, context));
  // This page lies between the list and the details page and must close too when the user leaves.
  // Its pointer isn't followed afterwards.
  auto* below = push(new ConversationView(stack, context, id, "Walkers"));
  auto* page = openInfo(id);
  ASSERT_EQ(stack->current(), page);
  // Mo comes before Ada in the group, yet Ada is named as the next owner because she is an admin.
  EXPECT_EQ(leaveMessage(*page->conversationDetail, userId),
            "Ada will become the owner. Someone would have to add you again for you to come back.");
  wxTEST_DIALOG(page->leave(), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Left Walkers"); }));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(stack->current(), root);
  (void)below;
  EXPECT_EQ(countRefreshes, 1);
  EXPECT_EQ(talks->membersOf(id), (std::vector<std::string>{"g-mo", "g-ada"}));
}

TEST_F(GroupsTest, AddPeopleMarksMembersAndInviteesThenReloads) {
  auto const id = ownedGroup();
  // Mo can't be added directly, so choosing them leads to an invitation. Together with Ada this
  // gives "1 added, 1 invited".
  talks->followFirst("g-mo");
  auto* page = openInfo(id);
  wxTEST_DIALOG(page->addPeople(), WithForm([&](kit::FormDialog* form) {
                  EXPECT_EQ(form->GetTitle(), "Add people to Book club");
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  find(picker, "_g");
                  for (std::size_t i = 0; i < picker->results.items.size(); ++i) {
                    auto const& p = picker->results.items[i];
                    auto const text = picker->results.rowText(i).utf8_string();
                    if (p.id == "g-ann") {
                      EXPECT_TRUE(text.ends_with(", already in the group")) << text;
                    }
                    if (p.id == "g-uma") {
                      EXPECT_TRUE(text.ends_with(", already invited")) << text;
                    }
                  }
                  // Choosing someone already in the group only speaks the reason, so Ann's id is
                  // missing from the request below.
                  choosePerson(picker, "g-ann");
                  EXPECT_TRUE(saidText("Ann, already in the group"));
                  choosePerson(picker, "g-ada");
                  choosePerson(picker, "g-mo");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_TRUE(saidText("1 added, 1 invited"));
  EXPECT_EQ(lastJson("POST", "/conversations/" + std::to_string(id) + "/members"),
            json::parse(R"({"user_ids":["g-ada","g-mo"]})"));
  // Three members and Ada make four; Uma and Mo make two invitations.
  ASSERT_TRUE(pumpUntil([&] { return page->memberSource.items.size() == 4 && page->invitedSource.items.size() == 2; }));
}

TEST_F(GroupsTest, MuteChoicesSendTheirSettingAndAFailureSkipsTheCounts) {
  // A week from the moment of choosing, whole seconds.
  FixedTime clock(*format::parseTimestamp("2024-03-01T10:00:00.750Z"));
  std::optional<std::string> picked;
  wxMenu menu;
  // The false asks for the menu of a conversation that isn't muted, with its four lengths of time.
  // A muted one offers a single item to unmute.
  conversationActions::appendMuteItems(menu, false, [&](std::optional<std::string> v) { picked = v; }, clock);
  EXPECT_EQ(menuLabels(menu), (std::vector<std::string>{"M&ute"}));
  EXPECT_EQ(menuLabels(*menu.GetMenuItems().front()->GetSubMenu()),
            (std::vector<std::string>{"For 1 &hour", "For &8 hours", "For 1 &week", "Until I turn it back &on"}));
  runItem(menu, "For 1 &week");
  EXPECT_EQ(picked, std::optional<std::string>("2024-03-08T10:00:00Z"));

  withAna(1);
  auto* page = openInfo(42);
  std::string const path = "/conversations/42/mute";
  auto week = page->muteMenu();
  runItem(*week, "Until I turn it back &on");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Muted"); }));
  EXPECT_EQ(lastJson("PUT", path), json::parse(R"({"until":"always"})"));
  ASSERT_TRUE(pumpUntil([&] { return page->buttons["mute"]->GetLabel() == wxString::FromUTF8("Unmute\u2026"); }));
  EXPECT_EQ(countRefreshes, 1);
  // Asked for again after the change, since the items depend on whether the conversation is muted
  // now.
  auto unmute = page->muteMenu();
  EXPECT_EQ(menuLabels(*unmute), (std::vector<std::string>{"&Unmute"}));
  Reply down = Reply::error(500, "INTERNAL", "Down");
  down.times = 1;
  service.api.script("PUT", path, down);
  runItem(*unmute, "&Unmute");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Couldn't change muting: Down"); }));
  // Unmuting is sent as an explicit null, not by leaving the key out.
  EXPECT_EQ(lastJson("PUT", path), json::parse(R"({"until":null})"));
  // Still the one refresh from the successful mute: nothing changed, so the counts weren't asked
  // for again.
  EXPECT_EQ(countRefreshes, 1);
  runItem(*unmute, "&Unmute");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Unmuted"); }));
}

TEST_F(GroupsTest, TheListJoinsArchivesAndMarksRead) {
  // The user isn't a member of this group, only invited to it, so the list starts with two
  // conversations and one invitation. Having no name, it is spoken of as "the group" on joining.
  auto const unnamed = talks->add("group", "", {"g-ann", "g-bo"});
  talks->invite(unnamed, userId, "g-ann");
  auto const a = talks->add("direct", "", {userId, "g-ann"});
  auto const b = talks->add("direct", "", {userId, "g-bo"});
  talks->post(a, "g-ann", {{"type", "text"}, {"text", "one"}});
  talks->post(b, "g-bo", {{"type", "text"}, {"text", "two"}});
  auto* view = push(new ConversationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 2 && view->invitations.items.size() == 1; }));

  auto invitation = view->invitationMenu();
  ASSERT_TRUE(invitation);
  EXPECT_EQ(menuLabels(*invitation), (std::vector<std::string>{"&Join", "&Decline"}));
  runItem(*invitation, "&Join");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Joined the group"); }));
  auto* joined = dynamic_cast<ConversationView*>(stack->current());
  ASSERT_NE(joined, nullptr);
  EXPECT_EQ(joined->conversationId, unnamed);
  stack->pop();
  settle(50ms);
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 3 && view->invitations.items.empty(); }));

  // Two mark-reads in flight both take effect, answered in either order.
  Reply slow = Reply::json(200, R"({"data":{"last_read_at":"2026-12-17T10:00:00Z"},"success":true})");
  // Delays the answer for the first conversation so that the second, asked for later, is answered
  // before it. Neither may undo the other.
  slow.delay = 300ms;
  slow.times = 1;
  service.api.script("POST", "/conversations/" + std::to_string(a) + "/read", slow);
  view->markRead(a);
  view->markRead(b);
  // Waits on the delayed conversation, whose count is the last to reach zero.
  ASSERT_TRUE(pumpUntil([&] { return said().size() >= 2 && view->find(a)->unread_count == 0; }));
  EXPECT_EQ(view->find(b)->unread_count, 0);

  ASSERT_TRUE(view->list->selectById(std::to_string(a)));
  auto actions = view->actionsMenu();
  ASSERT_TRUE(actions);
  EXPECT_EQ(menuLabels(*actions).front(), "&Open\tEnter");
  // Cancelling the question must leave the conversation alone, so no DELETE may go out. The real
  // archiving follows through a direct call.
  wxTEST_DIALOG(runItem(*actions, "&Archive conversation\u2026\tDelete"), wxExpectModal<wxMessageDialog>(wxID_CANCEL));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("DELETE", "/conversations/" + std::to_string(a)), 0u);
  wxTEST_DIALOG(view->archive(a), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Conversation archived"); }));
  EXPECT_EQ(view->find(a), nullptr);
  // Three conversations after joining, less the archived one.
  EXPECT_EQ(view->texts["status"]->GetLabelText(), "2 conversations");
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(GroupsTest, MarkAllReadClearsEveryRowThroughTheService) {
  auto const a = talks->add("direct", "", {userId, "g-ann"});
  auto const b = talks->add("direct", "", {userId, "g-bo"});
  talks->post(a, "g-ann", {{"type", "text"}, {"text", "one"}});
  talks->post(b, "g-bo", {{"type", "text"}, {"text", "two"}});
  auto* view = push(new ConversationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 2; }));
  // Shows that there is something unread to begin with; otherwise the zeros below would prove
  // nothing.
  ASSERT_GT(view->find(a)->unread_count, 0);

  view->markAllRead();
  ASSERT_TRUE(pumpUntil([&] { return saidText("All marked read"); }));
  // One request covers the whole list, not one for each row.
  EXPECT_EQ(requestsOnPath("POST", "/conversations/read-all"), 1u);
  EXPECT_EQ(view->find(a)->unread_count, 0);
  EXPECT_EQ(view->find(b)->unread_count, 0);
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

// A function, because the options must be ready when the base class is constructed, before the
// body of the derived constructor runs.
localservice::LocalService::Options peopleMode() {
  localservice::LocalService::Options options;
  options.people = true;
  return options;
}

// A new user of the demo: answers the invitation, runs the group they own,
// starts a group with people who must follow first or blocked everyone,
// mutes, archives and leaves; every request is one the service knows.
class GroupsWalkTest : public talvoro::testing::ViewTest {
 protected:
  GroupsWalkTest() : ViewTest(peopleMode()) { signIn(); }

  // Every page of the list.
  void loadAll(ConversationsView* view) {
    // A load may already be under way, and hasMore is worth reading only after it ends. The same
    // wait follows each further page.
    pumpUntil([&] { return !view->loading; });
    while (view->hasMore) {
      view->load(false);
      pumpUntil([&] { return !view->loading; });
    }
  }

  // Sees only the rows loaded so far, so call loadAll first. Titles must match exactly, the first
  // match wins, and a missing one fails the test and gives 0.
  std::int64_t idOf(ConversationsView* view, std::string const& title) {
    for (auto const& c : view->conversations.items)
      if (c.title == title) return c.id;
    ADD_FAILURE() << "no conversation " << title;
    return 0;
  }

  void find(PeoplePicker* picker, std::string const& text) {
    picker->textboxes["query"]->ChangeValue(wxString::FromUTF8(text));
    picker->search();
    // Waits on the label alone and counts no requests, unlike the helper of the same name above.
    pumpUntil([&] { return picker->texts["status"]->GetLabel() != wxString::FromUTF8("Searching\u2026"); });
  }
  void choosePerson(PeoplePicker* picker, std::string const& id) {
    for (std::size_t i = 0; i < picker->results.items.size(); ++i)
      if (picker->results.items[i].id == id) return picker->toggle(i);
    ADD_FAILURE() << "not found: " << id;
  }
  // Gives the method and the full target, so a failed comparison names the request the service
  // didn't know.
  std::vector<std::string> notFound() const {
    std::vector<std::string> targets;
    for (auto const& r : service.api.requests())
      if (r.status == 404) targets.push_back(r.method + " " + r.target);
    return targets;
  }
};

TEST_F(GroupsWalkTest, ANewUserRunsTheirGroupsFromTheDemo) {
  auto* list = push(new ConversationsView(stack, context));
  // Both lists must have rows, because the next step needs the invitation.
  ASSERT_TRUE(pumpUntil([&] { return !list->conversations.items.empty() && !list->invitations.items.empty(); }));
  auto invitation = list->invitationMenu();
  ASSERT_TRUE(invitation);
  runItem(*invitation, "&Join");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Joined Night owls"); }));
  stack->pop();
  // The group looked up next may be on a later page of the list.
  loadAll(list);

  // The group the user owns.
  auto* page = ConversationInfoView::open(context, idOf(list, "Garden club"));
  ASSERT_NE(page, nullptr);
  // The page is ready for the checks below only when both the details and the photo's status are
  // there.
  ASSERT_TRUE(pumpUntil([&] { return page->conversationDetail.has_value() && !page->photoStatus.empty(); }));
  EXPECT_TRUE(page->textboxes["summary"]->GetValue().Contains("You're the owner"));
  EXPECT_TRUE(page->buttons["photo"]->IsShown());
  EXPECT_TRUE(page->invitedList->window()->IsShown());
  ASSERT_TRUE(page->memberList->selectById("c-jade"));
  auto menu = page->memberActionsMenu();
  // The offer to make Jade a member shows that she starts out as an admin.
  runItem(*menu, "Make Jade Okoro a member");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Jade Okoro is now a member"); }));
  wxTEST_DIALOG(page->rename(), TypeText("Garden friends"));
  ASSERT_TRUE(pumpUntil([&] { return page->getTitle() == "Garden friends info"; }));

  auto mute = page->muteMenu();
  runItem(*mute, "For 1 &hour");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Muted"); }));
  stack->pop();
  settle(50ms);

  // A group with someone who must follow first and someone who blocked everyone.
  wxTEST_DIALOG(conversationActions::startConversation(frame, context, CancelToken{}),
                WithForm([&](kit::FormDialog* form) {
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  // Each search replaces the results while earlier choices stay, so three searches
                  // build one group. Uma is invited, Vic can't be added and Ana is added, which
                  // gives the three parts of the outcome.
                  find(picker, "uma");
                  choosePerson(picker, "c-uma");
                  find(picker, "vic");
                  choosePerson(picker, "c-vic");
                  find(picker, "ana");
                  choosePerson(picker, "c-ana");
                  picker->textboxes["group_name"]->ChangeValue("Picnic");
                  form->submit();
                  pumpUntil([&] { return !form->isBusy(); });
                  return wxID_OK;
                }));
  EXPECT_TRUE(saidText("Group started. 1 added, 1 invited, 1 couldn't be added"));
  ASSERT_NE(dynamic_cast<ConversationView*>(stack->current()), nullptr);
  EXPECT_EQ(stack->current()->getTitle(), "Picnic");
  stack->pop();
  settle(50ms);

  // Archive one, leave another.
  list->load(true);
  loadAll(list);
  auto const weekend = idOf(list, "Weekend plans");
  wxTEST_DIALOG(list->archive(weekend), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Conversation archived"); }));
  auto* quiet = ConversationInfoView::open(context, idOf(list, "Quiet readers"));
  ASSERT_TRUE(pumpUntil([&] { return quiet->conversationDetail.has_value(); }));
  EXPECT_FALSE(quiet->buttons["add"]->IsShown());
  wxTEST_DIALOG(quiet->leave(), wxExpectModal<wxMessageDialog>(wxID_OK));
  ASSERT_TRUE(pumpUntil([&] { return saidText("Left Quiet readers"); }));
  settle(50ms);
  // The details were opened straight from the list, so leaving the group closes one page and comes
  // back to it.
  EXPECT_EQ(stack->current(), list);
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvoro::ui::testing
