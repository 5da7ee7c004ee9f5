/*
 * Fills the directory's feed entries with functions that create feed views, open a pondle or act
 * on an existing feed, so callers need the directory and not the view classes. addFeedViews has to
 * run before those entries are used.
 */
#include "ui/feed/feed_entries.h"

#include "ui/feed/feed_view.h"
#include "ui/feed/feeds_view.h"
#include "ui/pondle/pondle_view.h"

namespace talvoro::ui {

void addFeedViews(app::ViewDirectory& directory) {
  directory.feeds = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    // The wxWidgets parent owns the new view and deletes it, so callers must not.
    return new FeedsView(parent, ctx);
  };
  directory.bookmarks = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new FeedView(parent, ctx, FeedKind::Bookmarks, "Bookmarks", {});
  };
  directory.pondle = [](app::AppContext& ctx, sdk::models::Pondle const& pondle) { PondleView::open(ctx, pondle); };
  directory.personFeed = [](wxWindow* parent, app::AppContext& ctx, std::string const& title,
                            std::string const& userId) -> kit::ViewPanel* {
    return new FeedView(parent, ctx, FeedKind::User, wxString::FromUTF8(title), userId);
  };
  directory.bubbleFeed = [](wxWindow* parent, app::AppContext& ctx, std::string const& bubbleId) -> kit::ViewPanel* {
    return new FeedView(parent, ctx, FeedKind::Bubble, "Pondles", bubbleId);
  };
  directory.moderateBubbleFeed = [](kit::ViewPanel* feed, bool manages) {
    // asFeedView gives null for other kinds of panel, and those are left untouched.
    if (auto* view = asFeedView(feed)) view->managesBubble = manages;
  };
  directory.isFeed = [](wxWindow* window) { return asFeedView(window) != nullptr; };
  directory.reverseFeed = [](wxWindow* window) {
    if (auto* feed = asFeedView(window)) feed->reverse();
  };
}

}  // namespace talvoro::ui
