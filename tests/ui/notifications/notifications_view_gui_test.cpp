// The Notifications tab against the local service: what it changes is
// counted again by the main window, so the tab's unread count follows the list.
#include "tests/ui/actions_fixture.h"
#include "format/time.h"
#include "tests/support/atspi_probe.h"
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

// A row says its age as of the moment the list is used again, not as of
// when the screen reader last read it ("1 minute ago" after 15 minutes away).
TEST_F(NotificationsViewTest, ARowIsAgedAsOfTheMomentTheListTakesTheFocus) {
  auto* view = open();
  view->source.items[0].updated_at = format::isoTimestamp(context.time.now() - std::chrono::seconds(50));
  view->list->refresh(true);
  ASSERT_TRUE(view->list->selectRow(0));
  view->list->focus();
  settle(200ms);
  auto const rows = std::to_string(view->source.items.size());
  std::string const then = view->source.rowText(0).utf8_string();
  auto const before = talvoro::testing::runProbe({"Notifications", rows, then},
                                                 [this] { settle(10ms); });
  ASSERT_EQ(before.status, 0) << before.output;

  services.time.advance(std::chrono::minutes(15));  // away on another tab
  view->buttons.begin()->second->SetFocus();
  settle(50ms);
  view->list->focus();
  settle(50ms);
  std::string const now = view->source.rowText(0).utf8_string();
  ASSERT_NE(now, then);
  auto const after = talvoro::testing::runProbe({"Notifications", rows, now}, [this] { settle(10ms); });
  EXPECT_EQ(after.status, 0) << after.output;
}

}  // namespace
}  // namespace talvoro::ui::testing
