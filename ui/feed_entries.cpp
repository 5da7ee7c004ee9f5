/*
 * Fills the view directory with functions that create the feed screens and that test or reverse a
 * feed.
 */
#include "ui/feed_entries.h"

#include "ui/feed_view.h"
#include "ui/feeds_view.h"

namespace talvoro::ui {

void addFeedViews(app::ViewDirectory& directory) {
  directory.feeds = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new FeedsView(parent, ctx);
  };
  directory.bookmarks = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new FeedView(parent, ctx, FeedKind::Bookmarks, "Bookmarks", {});
  };
  directory.isFeed = [](wxWindow* window) { return asFeedView(window) != nullptr; };
  // A window that is not a feed is ignored, so callers need not ask isFeed first.
  directory.reverseFeed = [](wxWindow* window) {
    if (auto* feed = asFeedView(window)) feed->reverse();
  };
}

}  // namespace talvoro::ui
