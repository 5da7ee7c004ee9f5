// A screen reader's view of the Messages tab and a conversation page: the
// probe finds each list by its name over the accessibility bus and reads the
// selected row as the list's source speaks it.
#include "tests/support/atspi_probe.h"
#include "tests/ui/conversations/conversations_fixture.h"

namespace talvoro::ui::testing {
namespace {

class ConversationsAtspiTest : public ConversationsTest {
 protected:
  void probe(std::string const& name, std::size_t rows, wxString const& line) {
    auto const result = talvoro::testing::runProbe({name, std::to_string(rows), line.ToStdString(wxConvUTF8)},
                                                   [&] { settle(10ms); });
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

}  // namespace
}  // namespace talvoro::ui::testing
