// The Notifications tab against the local service: what it changes is
// counted again by the main window, so the tab's unread count follows the list.
#include "tests/ui/actions_fixture.h"
#include "ui/notifications/notifications_view.h"

namespace talvoro::ui::testing {
namespace {

class NotificationsViewTest : public ActionsTest {
 protected:
  NotificationsView* open() {
    auto* view = push(new NotificationsView(stack, context));
    EXPECT_TRUE(pumpUntil([&] { return !view->loading && !view->source.items.empty(); }));
    return view;
  }
  std::vector<std::string> unreadIds(NotificationsView* view) {
    std::vector<std::string> ids;
    for (auto const& item : view->source.items)
      if (!item.read_at) ids.push_back(item.id);
    return ids;
  }
};

TEST_F(NotificationsViewTest, EachConfirmedChangeAsksForTheCountsAgain) {
  int counted = 0;
  context.refreshCounts = [&] { ++counted; };
  auto* view = open();
  auto const unread = unreadIds(view);
  ASSERT_GE(unread.size(), 2u);
  auto const before = view->counts.unread;

  view->markRead(unread[0]);
  ASSERT_TRUE(pumpUntil([&] { return counted == 1; })) << "Mark read";
  EXPECT_EQ(view->counts.unread, before - 1);

  view->open(unread[1]);  // opening reads it
  ASSERT_TRUE(pumpUntil([&] { return counted == 2; })) << "opening a notification";
  EXPECT_EQ(view->counts.unread, before - 2);
  if (stack->current() != view) stack->pop();  // back from what it opened

  view->remove(view->source.items.back().id);
  ASSERT_TRUE(pumpUntil([&] { return counted == 3; })) << "Delete";

  view->markAllRead();
  ASSERT_TRUE(pumpUntil([&] { return counted == 4; })) << "Mark all read";
  EXPECT_EQ(view->counts.unread, 0);

  // A failure changes nothing, so nothing is counted again.
  service.api.script("POST", "/notifications/read-all", Reply::error(500, "INTERNAL", "Broke"));
  view->markAllRead();
  ASSERT_TRUE(pumpUntil([&] { return saidText("Couldn't mark them read: Broke"); }));
  EXPECT_EQ(counted, 4);
}

}  // namespace
}  // namespace talvoro::ui::testing
