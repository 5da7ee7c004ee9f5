// A screen reader's view of the Messages tab and a conversation page: the
// probe finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include "tests/support/atspi_probe.h"
#include "tests/support/form_answer.h"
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
                  pumpUntil([&] { return picker->results.people.size() == 2; });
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
