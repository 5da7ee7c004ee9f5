// The Messages tab and a conversation page against the local service in
// process (fixture in conversations_fixture.h).
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "tests/ui/conversations/conversations_fixture.h"
#include "games/venue_table.h"
#include "tests/support/choice_answer.h"
#include "tests/support/menu_choose.h"
#include "ui/compose/recording_files.h"
#include "ui/games/game_table_view.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui::testing {
namespace {

using nlohmann::json;
using localservice::Reply;

// The plain view fixture, used as it is because ConversationsTest signs in from its constructor,
// and this test needs a tab that is opened without an account.
class SignedOutTest : public talvoro::testing::ViewTest {};

TEST_F(SignedOutTest, TheTabAsksToSignInAndSendsNothing) {
  auto* view = push(new ConversationsView(stack, context));
  // Waiting until the tab is idle gives a stray request time to reach the service, so the zero
  // counts below mean something.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(view->texts["status"]->GetLabelText(), "Sign in to see your messages. Use File, Sign in.");
  EXPECT_EQ(requestsOnPath("GET", "/conversations"), 0u);
  EXPECT_EQ(requestsOnPath("GET", "/conversations/invitations"), 0u);
  EXPECT_FALSE(view->invitationList->window()->IsShown());
}

TEST_F(ConversationsTest, TheListPagesOnTheLastRowAndInvitationsComeAndGo) {
  ASSERT_TRUE(realtimeUp());
  // One more than the page size of 25: the first answer is a full page with more behind it, and
  // the second brings the single conversation left.
  for (int i = 0; i < 26; ++i) talks->add("direct", "", {userId, "c-p" + std::to_string(i)});
  auto* view = push(new ConversationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 25; }));
  EXPECT_EQ(view->texts["status"]->GetLabelText(), "25 conversations, more available");
  EXPECT_EQ(requestsTo("GET", "/conversations?limit=25"), 1u);
  // Paging hangs on the selection handler of the last loaded row, index 24 of 25, so the test runs
  // that handler itself after selecting the row.
  ASSERT_TRUE(view->list->selectRow(24));
  view->list->onSelect(24);
  view->list->onSelect(24);  // again while the page loads: nothing more is asked
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 26; }));
  // The count is of this exact cursor request: the repeated handler call must not have sent it
  // twice, nor may the 26th row have been added twice.
  EXPECT_EQ(requestsTo("GET", "/conversations?cursor=25&limit=25"), 1u);
  EXPECT_EQ(view->texts["status"]->GetLabelText(), "26 conversations");

  // The user is not among the members, so the group reaches the tab as an invitation. The test
  // calls no load here: the list has to appear and vanish through the realtime connection brought
  // up at the start.
  auto const group = talks->add("group", "Night owls", {"c-eve", "c-finn"});
  talks->invite(group, userId, "c-eve");
  ASSERT_TRUE(pumpUntil([&] { return view->invitationList->window()->IsShown(); }));
  EXPECT_TRUE(view->labels["invitations"]->IsShown());
  EXPECT_EQ(view->invitations.rowText(0), "Night owls, invited by Eve Lindqvist");
  EXPECT_EQ(view->invitationList->selectedRow(), std::optional<std::size_t>(0));
  talks->withdraw(group, userId);
  ASSERT_TRUE(pumpUntil([&] { return !view->invitationList->window()->IsShown(); }));

  // A new message reloads the first page only, keeping the selected row.
  std::string const chosen = view->conversations.rowId(3);
  // The row is remembered by its id and compared by id afterwards, so the check holds even if the
  // reload puts the conversation at another index.
  ASSERT_TRUE(view->list->selectRow(3));
  auto const firstPages = requestsTo("GET", "/conversations?limit=25");
  talks->post(std::stoll(view->conversations.rowId(10)), userId, {{"type", "text"}, {"text", "up"}});
  // The request count rises as soon as the reload is sent, so the wait also asks that loading has
  // ended before the rows are looked at.
  ASSERT_TRUE(pumpUntil([&] { return requestsTo("GET", "/conversations?limit=25") > firstPages && !view->loading; }));
  // The reload replaces the list with the first page, so the 26 rows gathered by paging go back to
  // 25.
  ASSERT_TRUE(pumpUntil([&] { return view->conversations.items.size() == 25; }));
  ASSERT_TRUE(view->list->selectedRow());
  EXPECT_EQ(view->conversations.rowId(*view->list->selectedRow()), chosen);
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

TEST_F(ConversationsTest, APagePagesBackFromTheTopRowAndKeepsTheMessageSelected) {
  // Thirty messages against a page of 25: the page opens on ids[5] to ids[29], and the five before
  // them are left for the second request.
  auto const ids = withAna(30);
  auto* page = openPage();
  EXPECT_EQ(requestsTo("GET", "/conversations/42/messages?limit=25&sort=newest"), 1u);
  EXPECT_EQ(page->texts["status"]->GetLabelText(), "25 messages, more available");
  // Messages run from oldest to newest, so a freshly opened page selects its last row, the newest
  // message.
  EXPECT_EQ(page->list->selectedRow(), std::optional<std::size_t>(24));
  EXPECT_EQ(page->GetParent(), stack);
  // The page was opened with the title "Ana"; the loaded detail has since replaced it with the
  // full name.
  EXPECT_EQ(page->getTitle(), "Ana Ferreira");

  ASSERT_TRUE(page->list->selectRow(0));
  // Reaching the top row asks for older messages. The second call comes while that request is
  // under way and must not send another, or the five messages would be fetched twice.
  page->list->onSelect(0);
  page->list->onSelect(0);
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 30; }));
  EXPECT_EQ(requestsTo("GET", "/conversations/42/messages?cursor=25&limit=25&sort=newest"), 1u);
  EXPECT_TRUE(saidText("5 older messages"));
  // ids[5] was row 0 before the load and is row 5 once five older messages stand above it, so the
  // selection has to follow the message and not the index.
  EXPECT_EQ(page->selected()->id, ids[5]) << "still the message that was at the top";
  EXPECT_EQ(page->texts["status"]->GetLabelText(), "30 messages");

  // Opening the same conversation again only focuses it.
  ConversationView::open(context, 42, "Ana");
  EXPECT_EQ(stack->current(), page);
}

TEST_F(ConversationsTest, DirectOpeningFindsTheConversationAndNeedsAStack) {
  withAna(1);
  // Without a stack there is nowhere to show a page, so both ways of opening must return before
  // they ask the service for anything.
  context.stack = nullptr;
  ConversationView::open(context, 42, "Ana");
  ConversationView::openDirect(context, "c-ana", CancelToken());
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("POST", "/conversations"), 0u) << "no stack: nothing is made or asked";
  EXPECT_EQ(stack->current(), nullptr);

  context.stack = stack;
  ConversationView::openDirect(context, "c-ana", CancelToken());
  // Opening by person has to post first to learn the conversation's id, so the page appears only
  // after the answer.
  ASSERT_TRUE(pumpUntil([&] { return stack->current() != nullptr; }));
  auto* page = dynamic_cast<ConversationView*>(stack->current());
  ASSERT_NE(page, nullptr);
  // The post names only the person, and the service answers with the conversation 42 that already
  // exists.
  EXPECT_EQ(page->conversationId, 42);
  EXPECT_EQ(page->getTitle(), "Ana Ferreira");
  EXPECT_EQ(lastBodyOf("POST", "/conversations"), R"({"participant_ids":["c-ana"],"type":"direct"})");

  // A person the service doesn't know: the failure is spoken, and the page that was on top stays
  // there.
  ConversationView::openDirect(context, "nobody", CancelToken());
  ASSERT_TRUE(pumpUntil([&] { return saidText("Can't send message: Profile not found"); }));
  EXPECT_EQ(stack->current(), page);
}

// A successful detail answer for conversation 42 in which only the name varies. A group is titled
// by its name, so the page's title tells which of two answers was applied last.
json groupDetail(std::string const& name) {
  return {{"success", true},
          {"data",
           {{"created_at", "2026-12-01T10:00:00Z"},
            {"id", 42},
            {"invitations", json::array()},
            {"is_messaging_blocked", false},
            {"managed", false},
            {"members_can_add", true},
            {"my_photo_notice", {{"decided_at", ""}, {"kind", ""}}},
            {"participants", json::array()},
            {"type", "group"},
            {"name", name}}}};
}

// Both halves work alike: the first request is held at a gate, a second one is answered at once,
// and then the gate opens so that the older answer arrives last. Applying answers simply in order
// of arrival would put old data back on the screen.
TEST_F(ConversationsTest, AnOlderDetailOrInvitationAnswerArrivingLastIsDropped) {
  withAna(1);
  auto held = std::make_shared<localservice::Gate>();
  Reply old = Reply::json(200, groupDetail("Old name").dump());
  old.gate = held;
  // Each scripted answer serves one request, so the page's own first load takes the held one and
  // the explicit reload takes the fresh one.
  old.times = 1;
  service.api.script("GET", "/conversations/42", old);
  Reply fresh = Reply::json(200, groupDetail("New name").dump());
  fresh.times = 1;
  service.api.script("GET", "/conversations/42", fresh);
  auto* page = push(new ConversationView(stack, context, 42, "Ana"));
  // The first load waits at the gate.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/conversations/42") == 1; }));
  // Sent while the first load is still held, so two detail requests are in flight together.
  page->loadDetail();
  ASSERT_TRUE(pumpUntil([&] { return page->getTitle() == "New name"; }));
  held->open();
  // The released answer must have come in before the title is checked, otherwise the test would
  // pass without trying the case.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(requestsOnPath("GET", "/conversations/42"), 2u);
  EXPECT_EQ(page->getTitle(), "New name") << "the older answer came last and was dropped";

  auto gate = std::make_shared<localservice::Gate>();
  // The stale list holds one invitation and the newer one holds none. If the stale list were
  // applied, a row would appear and the invitation list would be shown, which the last two checks
  // would catch.
  json const one = {{"success", true},
                    {"data", {{"items", json::array({{{"conversation_id", 7}, {"created_at", ""}, {"expires_at", ""},
                                                      {"member_count", 2}, {"members", json::array()},
                                                      {"name", "Old invitation"}}})}}}};
  Reply stale = Reply::json(200, one.dump());
  stale.gate = gate;
  stale.times = 1;
  service.api.script("GET", "/conversations/invitations", stale);
  Reply none = Reply::json(200, json({{"success", true}, {"data", {{"items", json::array()}}}}).dump());
  none.times = 1;
  service.api.script("GET", "/conversations/invitations", none);
  auto* tab = new ConversationsView(stack, context);
  push(tab);
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/conversations/invitations") == 1; }));
  tab->loadInvitations();
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("GET", "/conversations/invitations") == 2; }));
  ASSERT_TRUE(settleIdle(1));  // the newer list is in; the older one still waits at the gate
  gate->open();
  ASSERT_TRUE(settleIdle());
  EXPECT_TRUE(tab->invitations.items.empty()) << "the older list came last and was dropped";
  EXPECT_FALSE(tab->invitationList->window()->IsShown());
}

// Covers the composer's whole path: a reply that succeeds, a send that fails while the user types
// on, and a text with nothing in it to send.
TEST_F(ConversationsTest, ARepliesPostsItsParentAndAFailedSendRestoresTheTextBeforeNewTyping) {
  auto const ids = withAna(3);
  auto* page = openPage();
  page->startReply(page->source.items[0]);
  EXPECT_TRUE(page->texts["replying"]->IsShown());
  EXPECT_EQ(page->texts["replying"]->GetLabelText(), "Replying to Ana Ferreira: line 0");
  auto* composer = page->textboxes["composer"];
  // The spaces around the text are trimmed before sending: the body below holds "hi".
  composer->ChangeValue("  hi  ");
  page->send();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Message sent"); }));
  // The whole body is compared as text. That works because a json object keeps its keys sorted, so
  // the order in which the page sets them doesn't matter.
  EXPECT_EQ(lastBodyOf("POST", "/conversations/42/messages"),
            json({{"parent_message_id", ids[0]}, {"text_content", "hi"}}).dump());
  EXPECT_FALSE(page->replyTarget);
  EXPECT_FALSE(page->texts["replying"]->IsShown());
  EXPECT_EQ(page->source.items.back().content.text, "hi");
  // Rows 0 to 2 held the three messages, so the sent one is row 3 and takes the selection.
  EXPECT_EQ(page->list->selectedRow(), std::optional<std::size_t>(3));

  service.api.script("POST", "/conversations/42/messages", Reply::error(500, "INTERNAL", "Broke"));
  composer->ChangeValue("lost");
  page->send();
  // Only one send may be under way. The second press is refused with a spoken line and isn't
  // queued.
  page->send();  // a second press while it is on its way
  EXPECT_TRUE(saidText("Wait for the last message to send"));
  composer->ChangeValue("new");  // typed while the answer is on its way
  ASSERT_TRUE(pumpUntil([&] { return saidText("Message not sent: Broke"); }));
  // The failed text goes back in front of what was typed meanwhile, on a line of its own, so
  // neither is lost.
  EXPECT_EQ(composer->GetValue(), "lost\nnew");
  EXPECT_EQ(page->buttons["send"]->GetLabel(), "Send");

  // Spaces and line breaks alone count as nothing to send; the refusal leaves the box as it was.
  composer->ChangeValue(" \n ");
  page->send();
  EXPECT_EQ(said().back(), "Write something first");
  EXPECT_EQ(composer->GetValue(), " \n ");
}

TEST_F(ConversationsTest, ArrivalsAreSpokenAndMarkedReadOnlyWhileWatched) {
  withAna(3);
  ASSERT_TRUE(realtimeUp());
  auto* page = openPage();
  // Opening the page in an active window marks the conversation read once, without a new message
  // arriving.
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("POST", "/conversations/42/read") == 1; }));
  page->markReadIfWatching();  // the timer's next pass
  ASSERT_TRUE(settleIdle());
  // Nothing has arrived since the last mark, so another pass sends nothing. Without this rule the
  // timer would post again at every pass.
  EXPECT_EQ(requestsOnPath("POST", "/conversations/42/read"), 1u);

  talks->post(42, "c-ana", {{"type", "text"}, {"text", "ping"}});
  ASSERT_TRUE(pumpUntil([&] { return saidText("Ana Ferreira: ping"); }));
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("POST", "/conversations/42/read") == 2; }));

  // The fixture's window test returns this flag, so from here on the page counts as not being
  // watched: an arrival is still added to the list but neither spoken nor marked read.
  active = false;
  talks->post(42, "c-ana", {{"type", "text"}, {"text", "pong"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 5; }));
  ASSERT_TRUE(settleIdle());
  EXPECT_FALSE(saidText("Ana Ferreira: pong"));
  EXPECT_EQ(requestsOnPath("POST", "/conversations/42/read"), 2u);
  active = true;
  // Back in view, the next pass marks what arrived meanwhile, which makes the third request.
  page->markReadIfWatching();
  ASSERT_TRUE(pumpUntil([&] { return requestsOnPath("POST", "/conversations/42/read") == 3; }));

  // The user's own message from another device: appended, not spoken, not marked.
  talks->post(42, userId, {{"type", "text"}, {"text", "mine"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 6; }));
  page->markReadIfWatching();
  ASSERT_TRUE(settleIdle());
  // Still three: the user's own message gives the page nothing to mark.
  EXPECT_EQ(requestsOnPath("POST", "/conversations/42/read"), 3u);

  // A conversation id written as text reads 0: ignored, nothing thrown.
  // A later event on the same channel shows the first has been taken in.
  publish({{"type", "conversation.removed"}, {"conversation_id", "42"}});
  talks->post(42, userId, {{"type", "text"}, {"text", "after"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 7; }));
  // The composer is still there, so the event with the text id did not count as removal from
  // conversation 42.
  EXPECT_TRUE(page->textboxes["composer"]->IsShown());

  // The same event with a numeric id does match. The page stays open for reading, but the composer
  // and Send give way to a sentence that is both spoken and shown.
  publish({{"type", "conversation.removed"}, {"conversation_id", 42}});
  ASSERT_TRUE(pumpUntil([&] { return saidText("You're no longer in this group."); }));
  EXPECT_FALSE(page->textboxes["composer"]->IsShown());
  EXPECT_FALSE(page->buttons["send"]->IsShown());
  EXPECT_TRUE(page->texts["cannot_send"]->IsShown());
  EXPECT_EQ(page->texts["cannot_send"]->GetLabelText(), "You're no longer in this group.");
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

// On the last row of a focused list, moving the selection onto a new message
// made the screen reader read it after the program had said it: the
// selection stays, the arrival is said once. Elsewhere the selection follows.
TEST_F(ConversationsTest, AnArrivalIsHeardOnceWhenTheListHasTheFocus) {
  withAna(3);
  ASSERT_TRUE(realtimeUp());
  auto* page = openPage();
  page->list->focus();
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == page->list->window(); }));
  ASSERT_EQ(page->list->selectedRow(), std::optional<std::size_t>(2));
  // Clears what was said while the page opened, so that the next comparison can demand exactly one
  // line.
  quiet();

  talks->post(42, "c-ana", {{"type", "text"}, {"text", "ping"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 4; }));
  // Idling before the comparison leaves time for a second reading of the same message to turn up.
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(said(), std::vector<std::string>{"Ana Ferreira: ping"});
  // Four rows now, and the selection is still on row 2: the arrival was spoken, so moving to row 3
  // would have it read again.
  EXPECT_EQ(page->list->selectedRow(), std::optional<std::size_t>(2));

  // Not spoken (the user's own, from another device): the row is the only news.
  page->list->selectRow(3);
  talks->post(42, userId, {{"type", "text"}, {"text", "mine"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 5; }));
  EXPECT_EQ(page->list->selectedRow(), std::optional<std::size_t>(4));

  // The focus in the composer: the list follows the conversation.
  page->textboxes["composer"]->SetFocus();
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == page->textboxes["composer"]; }));
  // The clock is the test's own. Moving it well past the notice window ends the one that "ping"
  // opened, so "pong" is spoken at once instead of being held back for a summary.
  services.time.advance(10 * format::kNoticeWindow);
  settle();
  quiet();
  talks->post(42, "c-ana", {{"type", "text"}, {"text", "pong"}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 6; }));
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(said(), std::vector<std::string>{"Ana Ferreira: pong"});
  EXPECT_EQ(page->list->selectedRow(), std::optional<std::size_t>(5));
}

// A burst of messages while the user looks is one spoken line after the
// first, not one line each; a burst from several people does not name one.
TEST_F(ConversationsTest, ABurstOfArrivalsIsSpokenAsOneLine) {
  // One message to start with, so the page holds 201 after the flood of 200.
  withAna(1);
  talks->add("group", "Book club", {userId, "c-ana", "c-ben"}, 43);
  ASSERT_TRUE(realtimeUp());
  auto* page = openPage();
  quiet();
  for (int i = 0; i < 200; ++i) talks->post(42, "c-ana", {{"type", "text"}, {"text", "flood " + std::to_string(i)}});
  ASSERT_TRUE(pumpUntil([&] { return page->source.items.size() == 201; }));
  EXPECT_EQ(said(), std::vector<std::string>{"Ana Ferreira: flood 0"});
  // One millisecond short of the window's end: the other messages are being counted but nothing
  // more has been said.
  services.time.advance(format::kNoticeWindow - 1ms);
  settle();
  EXPECT_EQ(said().size(), 1u);
  services.time.advance(1ms);
  settle();
  // The first of the 200 was spoken on arrival, which leaves 199 for the summary. They all came
  // from Ana, so she is named.
  EXPECT_EQ(said(), (std::vector<std::string>{"Ana Ferreira: flood 0", "199 new messages from Ana Ferreira"}));
  // The summary emptied the count, so later windows pass in silence.
  services.time.advance(10 * format::kNoticeWindow);
  settle();
  EXPECT_EQ(said().size(), 2u);

  stack->pop();
  settle();
  auto* group = openPage(43, "Book club");
  quiet();
  // Ana and Ben take turns. Ana's first message is spoken alone; the nine after it are five from
  // Ben and four from Ana, so the summary gives a number without a name.
  for (int i = 0; i < 10; ++i) talks->post(43, i % 2 == 0 ? "c-ana" : "c-ben", {{"type", "text"}, {"text", "hi"}});
  ASSERT_TRUE(pumpUntil([&] { return group->source.items.size() == 10; }));
  services.time.advance(format::kNoticeWindow);
  settle();
  ASSERT_EQ(said().size(), 2u);
  EXPECT_EQ(said()[1], "9 new messages");
}

TEST_F(ConversationsTest, ATableAnotherPersonOpensIsAnnouncedOnceAndShownOnTheGameButton) {
  withAna(1);
  ASSERT_TRUE(realtimeUp());
  auto* page = openPage();
  // The page must have taken in its first answer about tables before one is opened. A table found
  // in that first answer is shown without being announced.
  ASSERT_TRUE(pumpUntil([&] { return page->gameShown; }));
  EXPECT_FALSE(page->buttons["game"]->IsShown());

  service.games->open("c-ana", "race", {{"type", "conversation"}, {"conversation_id", 42}}, 0, false);
  ASSERT_TRUE(pumpUntil([&] { return page->buttons["game"]->IsShown(); }));
  EXPECT_EQ(page->buttons["game"]->GetLabel(), "Ladder Race, not started yet. Open the table");
  ASSERT_TRUE(pumpUntil([&] { return saidText("Ana Ferreira opened a Ladder Race table."); }));
  // Fetching the tables again brings the same one back; the announcement must not be repeated for
  // it.
  page->venue->refresh();
  ASSERT_TRUE(settleIdle());
  // Kept in a variable so that begin and end below belong to the same list.
  auto const all = said();
  EXPECT_EQ(std::count(all.begin(), all.end(), "Ana Ferreira opened a Ladder Race table."), 1);
}

// The table the stack shows on top, if a game table is on top.
std::string tableOnTop(kit::ViewStack* stack) {
  // The cast gives null both for an empty stack and for another kind of page, so callers read an
  // empty string as "no table on top".
  auto* table = dynamic_cast<GameTableView*>(stack->current());
  return table != nullptr ? table->tableId() : std::string();
}

// Runs "Start a game…" from the page's actions menu.
bool chooseStartGame(ConversationView* page) {
  auto menu = page->actionsMenu();
  // The ampersand marks the item's access key, and the ellipsis is a single character outside
  // ASCII, hence the conversion from UTF-8.
  return choose(*menu, wxString::FromUTF8("Start a &game\u2026"));
}

TEST_F(ConversationsTest, AnOpenTableIsShownSilentlyAndTheButtonAndStartGameOpenIt) {
  withAna(1);
  // Opened before the page exists, so the page learns of the table from its first listing and not
  // from an arrival.
  auto const id = service.games->open("c-ana", "race", {{"type", "conversation"}, {"conversation_id", 42}}, 0, false);
  auto* page = openPage();
  ASSERT_TRUE(pumpUntil([&] { return page->buttons["game"]->IsShown(); }));
  EXPECT_EQ(page->buttons["game"]->GetLabel(), "Ladder Race, not started yet. Open the table");
  EXPECT_GE(requestsTo("GET", "/games/tables?conversation_id=42"), 1u);
  ASSERT_TRUE(settleIdle());
  EXPECT_FALSE(saidText("Ana Ferreira opened a Ladder Race table.")) << "it was there when the page opened";

  // A click built by hand and handled at once through the button's own handlers, so the table is
  // checked right after it without waiting.
  wxCommandEvent click(wxEVT_BUTTON, page->buttons["game"]->GetId());
  click.SetEventObject(page->buttons["game"]);
  page->buttons["game"]->ProcessWindowEvent(click);
  EXPECT_EQ(tableOnTop(stack), id);
  EXPECT_EQ(stack->current()->getTitle(), "Ladder Race");
  ASSERT_TRUE(stack->pop());
  settle(100ms);

  // No game is listed or made while this one waits: it opens again.
  ASSERT_TRUE(chooseStartGame(page));
  EXPECT_EQ(said().back(), "This conversation already has a Ladder Race table.");
  EXPECT_EQ(tableOnTop(stack), id);
  // Neither the list of games nor a new table was asked for: the table already here answers the
  // command.
  EXPECT_EQ(requestsOnPath("GET", "/games"), 0u);
  EXPECT_EQ(requestsOnPath("POST", "/games/tables"), 0u);
  ASSERT_TRUE(settleIdle());
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

// Runs the whole start once in a direct conversation, where only the game is asked for and the
// pace is "async", and once in a group, where a second question follows and its row 1 gives
// "live".
TEST_F(ConversationsTest, StartingAGameMakesTheTableHereAndOpensIt) {
  struct Case {
    std::string type;
    int paceRow;  // -1: the question is not asked
    std::string pace;
  };
  // Lies under the conversation page, so a view remains on the stack when each pass pops the table
  // and the page.
  push(app::placeholderView(stack));
  for (auto const& c : std::vector<Case>{{"direct", -1, "async"}, {"group", 1, "live"}}) {
    SCOPED_TRACE(c.type);
    std::int64_t const conversation = c.type == "group" ? 43 : 44;
    talks->add(c.type, c.type == "group" ? "Book club" : "", {userId, "c-ana"}, conversation);
    auto* page = openPage(conversation, "Talk");
    ASSERT_TRUE(pumpUntil([&] { return page->gameShown; }));
    // Taken after the page's first listing, so a higher count later can only come from listing
    // again.
    auto const tables = requestsOnPath("GET", "/games/tables");
    if (c.paceRow < 0) {
      // One expected dialog also proves that the pace was not asked for: wxTEST_DIALOG reports a
      // failure for a dialog that was not expected, as well as for one that never came.
      wxTEST_DIALOG(
          {
            ASSERT_TRUE(chooseStartGame(page));
            pumpUntil([&] { return !tableOnTop(stack).empty(); });
          },
          wxExpectModal<wxSingleChoiceDialog>(0));
    } else {
      // The expectations are met in order: the first picks the game, the second the pace.
      wxTEST_DIALOG(
          {
            ASSERT_TRUE(chooseStartGame(page));
            pumpUntil([&] { return !tableOnTop(stack).empty(); });
          },
          wxExpectModal<wxSingleChoiceDialog>(0), wxExpectModal<wxSingleChoiceDialog>(c.paceRow));
    }
    std::string const made = tableOnTop(stack);
    ASSERT_FALSE(made.empty());
    // The count runs on over both passes, one listing of games for each start: 1 after the direct
    // conversation, 2 after the group.
    EXPECT_EQ(requestsTo("GET", "/games?renderer=1"), c.paceRow < 0 ? 1u : 2u);
    auto const body = json::parse(lastBodyOf("POST", "/games/tables"));
    EXPECT_EQ(body["venue"], json({{"type", "conversation"}, {"conversation_id", conversation}}));
    EXPECT_EQ(body["pace"], c.pace);
    EXPECT_EQ(stack->current()->getTitle(), "Ladder Race");
    // The page lists its tables again and its button follows the new one,
    // without telling the user of the table they opened themselves.
    ASSERT_TRUE(pumpUntil([&] { return page->shownTableId == made; }));
    EXPECT_GT(requestsOnPath("GET", "/games/tables"), tables);
    EXPECT_TRUE(page->buttons["game"]->IsShown());
    EXPECT_FALSE(saidText("Ana Ferreira opened a Ladder Race table."));
    // The first pop takes the table away, the second the conversation page, so the next pass opens
    // its own page.
    ASSERT_TRUE(stack->pop());
    ASSERT_TRUE(stack->pop());
    settle(100ms);
  }
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

// Asks the page's stack to drop the page while its question is open, then
// answers with the first row.
class PageGoesDuringQuestion : public wxExpectModalBase<wxSingleChoiceDialog> {
 public:
  // The pump is passed in because this class stands outside the fixture and can't call its settle.
  // The stack is borrowed and must outlive the dialog.
  PageGoesDuringQuestion(kit::ViewStack* stack, std::function<void()> pump) : stack(stack), pump(std::move(pump)) {}

 protected:
  int OnInvoked(wxSingleChoiceDialog*) const override {
    // The code that asked the question is still waiting for its answer while its page is popped
    // and destroyed, which is the case under test.
    stack->pop();
    pump();  // the page is deleted
    return wxID_OK;
  }

 private:
  kit::ViewStack* stack;
  std::function<void()> pump;
};

// A group is used because it asks two questions. The first is answered normally and the page goes
// during the second, when everything needed for a table would be known once it is answered.
TEST_F(ConversationsTest, APageClosedWhileTheGameStartAsksMakesNoTable) {
  talks->add("group", "Book club", {userId, "c-ana"}, 43);
  push(app::placeholderView(stack));
  auto* page = openPage(43, "Book club");
  ASSERT_TRUE(pumpUntil([&] { return page->gameShown; }));
  // The weak reference turns null when the window is destroyed, so the test can watch for the
  // deletion without touching the page.
  wxWeakRef<wxWindow> alive(page);
  wxTEST_DIALOG(
      {
        ASSERT_TRUE(chooseStartGame(page));
        pumpUntil([&] { return !alive; });
      },
      wxExpectModal<wxSingleChoiceDialog>(0), PageGoesDuringQuestion(stack, [this] { settle(100ms); }));
  EXPECT_FALSE(alive);
  ASSERT_TRUE(settleIdle());
  // The second question was answered with OK, yet no table is made: the answer belongs to a page
  // that no longer exists.
  EXPECT_EQ(requestsOnPath("POST", "/games/tables"), 0u);
  EXPECT_EQ(tableOnTop(stack), "");
}

TEST_F(ConversationsTest, VoiceMessagesOfASecondOrMoreAreSentAndPlayed) {
  withAna(1);
  // The same id that the fixture's upload answers with, so the service knows the file when the
  // message names it.
  service.media.put("af-1", "OggS", "audio/ogg");
  auto* page = openPage();
  page->toggleRecording();
  EXPECT_EQ(said().back(), "Recording. Control Shift R sends it, Escape discards it.");
  EXPECT_EQ(page->buttons["record"]->GetLabel(), "Stop and send");
  // The recording lies in the recordings' own folder, not loose in /tmp.
  auto const file = page->clip.file();
  EXPECT_EQ(file.filename().string().rfind("talvoro-message-", 0), 0u) << file;
  EXPECT_EQ(file.parent_path(), newRecordingPath("x", WallTime{}).value().parent_path());
  // The microphone reports whatever length the test sets. The limit is one second, inclusive: 0.9
  // is refused and its file deleted, 1.0 is sent.
  mic.seconds = 0.9;
  page->toggleRecording();
  EXPECT_EQ(said().back(), "Too short to send");
  EXPECT_TRUE(uploads.empty());
  EXPECT_FALSE(std::filesystem::exists(file));

  page->toggleRecording();
  mic.seconds = 1.0;
  page->toggleRecording();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Voice message sent"); }));
  EXPECT_EQ(uploads, std::vector<double>{1.0});
  EXPECT_EQ(lastBodyOf("POST", "/conversations/42/messages"), R"({"audio_file_id":"af-1"})");
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(recorded[0])) << "the file goes after its upload";

  // Ana's voice message: Space plays it, again pauses, again resumes.
  service.media.put("clip-9", "OggS", "audio/ogg");
  tone->seconds = 30;
  auto const voice = talks->post(42, "c-ana", {{"type", "audio"}, {"duration_seconds", 30}}, std::nullopt, "clip-9");
  // This test brings up no realtime connection, so the new message is fetched by loading the
  // newest page by hand.
  page->load(ConversationView::Page::Newest);
  ASSERT_TRUE(pumpUntil([&] { return !page->loading && page->source.items.back().id == voice["id"]; }));
  // A copy, so it stays valid even if the page's rows are replaced while the test goes on using
  // it.
  auto const message = page->source.items.back();
  page->toggleAudio(message);
  auto state = [&] { return page->player.snapshot().state; };
  ASSERT_TRUE(pumpUntil([&] { return state() == audio::ContentPlayer::State::Playing; }));
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0], service.media.url() + "clip-9");
  page->toggleAudio(message);
  // "Paused" is spoken as soon as the command is given, while the player's state is waited for
  // separately.
  EXPECT_EQ(said().back(), "Paused");
  ASSERT_TRUE(pumpUntil([&] { return state() == audio::ContentPlayer::State::Paused; }));
  page->toggleAudio(message);
  ASSERT_TRUE(pumpUntil([&] { return state() == audio::ContentPlayer::State::Playing; }));
  // The fixture notes a source each time a decoder is made, so a count still at one shows that
  // playback went on with the decoder it had.
  EXPECT_EQ(played.size(), 1u) << "resumed, not fetched again";
  EXPECT_EQ(notFound(), std::vector<std::string>{});
}

}  // namespace
}  // namespace talvoro::ui::testing
