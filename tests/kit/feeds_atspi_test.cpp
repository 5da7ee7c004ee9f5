// The Home feed and the Bookmarks list the way a screen reader finds them:
// by their names, with the selected row read as the list's spoken line.
#include <gtest/gtest.h>

#include "tests/support/atspi_probe.h"
#include "tests/support/view_fixture.h"
#include "ui/feed/feed_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/pondle/pondle_actions.h"

namespace talvoro::ui {
namespace {

using FeedsAtspiTest = testing::ViewTest;
using namespace std::chrono_literals;

TEST_F(FeedsAtspiTest, AScreenReaderFindsLatestAndBookmarksAndReadsTheSelectedRow) {
  signIn();
  sdk::models::Pondle marked;
  marked.public_id = "p-2";
  bool done = false;
  pondleActions::toggleBookmark(context, marked, {}, [&](bool) { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));

  auto* home = push(new FeedsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return home->feed->source.rowCount() > 1 && !home->feed->loading; }));
  FeedView* latest = home->feed;
  ASSERT_TRUE(latest->list->selectRow(1));
  settle();
  auto const rows = std::to_string(latest->source.rowCount());
  auto const first = testing::runProbe({"Latest", rows, latest->source.rowText(1).utf8_string()},
                                       [this] { settle(10ms); });
  EXPECT_EQ(first.status, 0) << first.output;

  auto* bookmarks = push(new FeedView(stack, context, FeedKind::Bookmarks, "Bookmarks", {}));
  ASSERT_TRUE(pumpUntil([&] { return bookmarks->source.rowCount() == 1 && !bookmarks->loading; }));
  settle();
  auto const second = testing::runProbe({"Bookmarks", "1", bookmarks->source.rowText(0).utf8_string()},
                                        [this] { settle(10ms); });
  EXPECT_EQ(second.status, 0) << second.output;
}

// The player tells the feed of every change of its state, most of which
// (loading, a pondle of another list) change no row: the screen reader is
// then told nothing, so it does not read the selected row again unchanged.
TEST_F(FeedsAtspiTest, APlayerChangeThatChangesNoRowTellsTheScreenReaderNothing) {
  auto* home = push(new FeedsView(stack, context));
  ASSERT_TRUE(pumpUntil([&] { return home->feed->source.rowCount() > 1 && !home->feed->loading; }));
  FeedView* latest = home->feed;
  ASSERT_TRUE(latest->list->selectRow(1));
  latest->list->focus();
  settle(200ms);
  auto const heard = testing::hearEvents([&] { context.playback.changed.emit(); }, [this] { settle(10ms); });
  ASSERT_EQ(heard.status, 0) << heard.output;
  EXPECT_TRUE(heard.lines.empty()) << heard.output;
}

}  // namespace
}  // namespace talvoro::ui
