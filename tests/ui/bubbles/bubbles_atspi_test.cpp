// A screen reader's view of the bubble screens: the probe finds each list by
// its name over the accessibility bus and reads the selected row as the
// list's source speaks it, and reads the page's summary box.
#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "tools/localservice/routes_bubbles.h"
#include "ui/bubbles/bubble_members_view.h"
#include "ui/bubbles/bubble_view.h"
#include "ui/bubbles/bubbles_view.h"

namespace talvoro::ui::testing {
namespace {

using namespace std::chrono_literals;
using localservice::BubbleRoutes;

// Signing in happens in the constructor, so userId is known before a test adds memberships for
// that user.
class BubblesAtspiTest : public talvoro::testing::ViewTest {
 protected:
  BubblesAtspiTest() { signIn(); }

  // The bubble is added first because the membership set next refers to it by id.
  void add(std::string const& id, std::string const& name, std::string const& visibility, BubbleRoutes::Member mine) {
    service.bubbleRoutes->addBubble({{"id", id}, {"public_id", id}, {"name", name}, {"visibility", visibility}},
                                    mine.role == "owner" ? std::string() : "u-bb-cleo");
    service.bubbleRoutes->setMember(userId, id, mine);
  }

  // The callback keeps this program's events running while the probe works; the probe's questions
  // are answered from that same loop, so blocking here would leave it waiting.
  void probe(std::vector<std::string> args) {
    auto const result = talvoro::testing::runProbe(args, [&] { settle(10ms); });
    EXPECT_EQ(result.status, 0) << args[0] << ": " << result.output;
  }
};

TEST_F(BubblesAtspiTest, TheListsAndThePageReadAsAScreenReaderHearsThem) {
  // Both invitations exist before the view is pushed, so its first load can find them.
  add("b-i1", "Lantern Makers", "approval", {"member", "invited", true, ""});
  add("b-i2", "Tide Pool Readers", "private", {"member", "invited", true, ""});
  auto* view = push(new BubblesView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return view->invitations.rowCount() == 2 && view->mine.rowCount() == 3; }));
  // The arguments are the list's accessible name, its row count and the text expected for the
  // selected row.
  probe({"Invites (2)", "2", view->invitations.rowText(0).utf8_string()});
  probe({"Your bubbles", "3", view->mine.rowText(0).utf8_string()});

  auto* browse = push(new BubbleBrowseView(stack, context));
  // Waiting for rows alone is not enough, since the probe reads the selected row.
  ASSERT_TRUE(pumpUntil([&] { return browse->bubbles.rowCount() > 0 && browse->list->selectedRow(); }));
  probe({"Bubbles", std::to_string(browse->bubbles.rowCount()), browse->bubbles.rowText(0).utf8_string()});

  add("b-app", "Porch Choir", "approval", {"owner", "active", true, ""});
  // Bob's request is pending, so the Members list still has one row, the owner.
  service.bubbleRoutes->setMember("u-bb-bob", "b-app", {"member", "pending", true, ""});
  auto* members = push(new BubbleMembersView(stack, context, "b-app"));
  ASSERT_TRUE(pumpUntil([&] { return members->offered.size() == 4 && members->source.items.size() == 1; }));
  probe({"Members", "1", members->source.rowText(0).utf8_string()});
  members->current = format::MemberList::Pending;
  members->loadList(true);
  // The Members list also had one item, so the size alone would be true before the new load
  // arrives; the status shows that the pending list is in place.
  ASSERT_TRUE(pumpUntil([&] { return members->source.items.size() == 1 && members->source.items[0].status == "pending"; }));
  probe({"Join requests", "1", members->source.rowText(0).utf8_string()});

  auto* page = push(new BubbleView(stack, context, "b-app"));
  ASSERT_TRUE(pumpUntil([&] { return page->bubble.has_value(); }));
  // With --text the probe reads a text box by its name instead of a list, and the expected text is
  // taken from the control itself.
  probe({"--text", "Bubble", page->textboxes["summary"]->GetValue().utf8_string()});
}

}  // namespace
}  // namespace talvoro::ui::testing
