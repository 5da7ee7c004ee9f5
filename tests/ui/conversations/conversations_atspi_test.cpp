// A screen reader's view of the Messages tab and a conversation page: the
// probe finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include <wx/uiaction.h>

#include "tests/support/atspi_probe.h"
#include "tests/support/form_answer.h"
#include "tests/support/keyboard_focus.h"
#include "tests/ui/conversations/conversations_fixture.h"
#include "tools/localservice/records.h"
#include "ui/conversations/conversation_actions.h"
#include "ui/conversations/conversation_info_view.h"
#include "ui/conversations/people_picker.h"

namespace talvoro::ui::testing {
namespace {

// Shows the text-entry dialog while the probe reads it, then cancels it.
class ReadTextEntry : public wxExpectModalBase<wxTextEntryDialog, ReadTextEntry> {
 public:
  ReadTextEntry(std::function<void()> read) : read(std::move(read)) {}

 protected:
  int OnInvoked(wxTextEntryDialog* dialog) const override {
    dialog->Show();
    read();
    dialog->Hide();
    return wxID_CANCEL;
  }

 private:
  std::function<void()> read;
};

class ConversationsAtspiTest : public ConversationsTest {
 protected:
  void probe(std::string const& name, std::size_t rows, wxString const& line) {
    auto const result = talvoro::testing::runProbe({name, std::to_string(rows), line.ToStdString(wxConvUTF8)},
                                                   [&] { settle(10ms); });
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
  }
  void probeText(std::string const& name, wxString const& text) {
    auto const result =
        talvoro::testing::runProbe({"--text", name, text.ToStdString(wxConvUTF8)}, [&] { settle(10ms); });
    EXPECT_EQ(result.status, 0) << name << ": " << result.output;
  }
};

TEST_F(ConversationsAtspiTest, TheThreeListsReadTheirSelectedRows) {
  withAna(3);
  talks->add("group", "Book club", {userId, "c-ben"});
  auto const group = talks->add("group", "Night owls", {"c-eve"});
  talks->invite(group, userId, "c-eve");
  auto* tab = push(new ConversationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return tab->conversations.items.size() == 2 && tab->invitations.items.size() == 1; }));
  ASSERT_EQ(tab->list->selectedRow(), std::optional<std::size_t>(0));
  probe("Conversations", 2, tab->conversations.rowText(0));
  probe("Invitations", 1, tab->invitations.rowText(0));

  auto* page = openPage();
  ASSERT_EQ(page->list->selectedRow(), std::optional<std::size_t>(2));
  probe("Messages", 3, page->source.rowText(2));
}

TEST_F(ConversationsAtspiTest, ThePickerAndTheDetailsPageReadTheirLists) {
  {
    std::lock_guard lock(service.world().mutex);
    service.world().profiles.push_back(localservice::personRecord("g-ana", "ana_g", "Ana Gomez", "2026-09-01T09:00:00Z"));
    service.world().profiles.push_back(localservice::personRecord("g-bo", "bo_g", "Bo", "2026-09-01T09:00:00Z"));
  }
  wxTEST_DIALOG(conversationActions::startConversation(frame, context, CancelToken{}),
                talvoro::testing::WithForm([&](kit::FormDialog* form) {
                  auto* picker = static_cast<PeoplePicker*>(form->body);
                  form->Show();
                  picker->textboxes["query"]->ChangeValue("_g");
                  picker->search();
                  pumpUntil([&] { return picker->results.items.size() == 2; });
                  picker->toggle(1);
                  settle(50ms);
                  probe("People found", 2, picker->results.rowText(0));
                  probe("Chosen", 1, "Bo, @bo_g");
                  form->Hide();
                  return wxID_CANCEL;
                }));

  auto const id = talks->add("group", "Book club", {userId, "g-ana"});
  talks->invite(id, "g-bo", userId);
  auto* page = push(new ConversationInfoView(stack, context, id));
  ASSERT_TRUE(pumpUntil([&] { return page->conversationDetail.has_value(); }));
  settle(50ms);
  probe("Members", 2, "You, owner");
  probe("Invited", 1, page->invitedSource.rowText(0));
  EXPECT_TRUE(page->invitedSource.rowText(0).StartsWith("Bo, invited by "));
  probeText("About", page->textboxes["summary"]->GetValue());
}

// A message arriving reloads the first page. A screen reader on the list's
// last row keeps that row: the row whose last message changed is read
// again in place, and the focused row is neither rebuilt nor moved to, so
// the arrival is not read out a second time.
TEST_F(ConversationsAtspiTest, AnArrivalKeepsTheFocusedConversationWhereAScreenReaderIs) {
  ASSERT_TRUE(realtimeUp());
  talks->add("direct", "", {userId, "c-ben"}, 40);
  talks->add("direct", "", {userId, "c-eve"}, 41);
  withAna(1);  // the newest: the top row
  auto* tab = push(new ConversationsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return tab->conversations.items.size() == 3; }));
  ASSERT_EQ(tab->conversations.rowId(0), "42");
  ASSERT_TRUE(tab->list->selectRow(2));
  std::string const focused = tab->list->selectedId();
  wxString const focusedLine = tab->conversations.rowText(2);
  talvoro::testing::takeKeyboard(frame);
  tab->list->focus();
  settle(200ms);

  auto const pages = requestsTo("GET", "/conversations?limit=25");
  auto const heard = talvoro::testing::hearEvents(
      [&] { talks->post(42, "c-ana", {{"type", "text"}, {"text", "ping"}}); },
      [&] { settle(10ms); }, 800ms);
  ASSERT_EQ(heard.status, 0) << heard.output;
  ASSERT_GT(requestsTo("GET", "/conversations?limit=25"), pages);
  ASSERT_FALSE(tab->loading);
  EXPECT_EQ(tab->list->selectedId(), focused);
  EXPECT_EQ(tab->list->selectedRow(), std::optional<std::size_t>(2));
  EXPECT_EQ(tab->conversations.rowText(2), focusedLine);
  EXPECT_NE(tab->conversations.rowText(0).Find("ping"), wxNOT_FOUND) << tab->conversations.rowText(0);
  for (std::string kind : {"model-changed", "row-deleted", "row-inserted", "active-descendant-changed",
                           "state-changed:focused", "selection-changed"}) {
    EXPECT_EQ(heard.count({kind, "Conversations"}), 0u) << kind << "\n" << heard.output;
  }
  EXPECT_EQ(heard.count({"focus lost"}), 0u) << heard.output;

  // The control shows the top row's new line: read through the bus.
  ASSERT_TRUE(tab->list->selectRow(0));
  probe("Conversations", 3, tab->conversations.rowText(0));
}

// The rename box is a dialog whose box is named as it is labelled, holding
// the group's name.
TEST_F(ConversationsAtspiTest, TheRenameDialogNamesItsBox) {
  auto const id = talks->add("group", "Book club", {userId, "c-ben"});
  auto* page = push(new ConversationInfoView(stack, context, id));
  ASSERT_TRUE(pumpUntil([&] { return page->conversationDetail.has_value(); }));
  talvoro::testing::ProbeResult window, box;
  wxTEST_DIALOG(page->rename(), ReadTextEntry([&] {
                  settle(50ms);
                  window = talvoro::testing::runProbe({"--windows", "dialog: Rename group*"}, [&] { settle(10ms); });
                  box = talvoro::testing::runProbe({"--window", "text: Group name = Book club"}, [&] { settle(10ms); });
                }));
  EXPECT_EQ(window.status, 0) << window.output;
  EXPECT_EQ(box.status, 0) << box.output;
}

}  // namespace
}  // namespace talvoro::ui::testing
