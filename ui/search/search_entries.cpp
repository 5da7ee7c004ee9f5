/*
 * Fills the directory with functions that create the two screens on demand and recognise them by
 * their type.
 */
#include "ui/search/search_entries.h"

#include "ui/notifications/notifications_view.h"
#include "ui/search/search_view.h"

namespace talvoro::ui {

void addSearchViews(app::ViewDirectory& directory) {
  directory.notifications = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new NotificationsView(parent, ctx);
  };
  // dynamic_cast gives null for a null view, so having no view open answers false.
  directory.isNotifications = [](kit::ViewPanel* view) { return dynamic_cast<NotificationsView*>(view) != nullptr; };
  directory.search = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new SearchView(parent, ctx);
  };
  directory.isSearch = [](kit::ViewPanel* view) { return dynamic_cast<SearchView*>(view) != nullptr; };
}

}  // namespace talvoro::ui
