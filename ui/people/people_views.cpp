/*
 * Fills the view directory with functions that make the people pages, so its users can open them
 * without including their classes. Registering creates no page; each function makes its own when
 * called.
 */
#include "ui/people/people_views.h"

#include "ui/people/follow_requests_view.h"
#include "ui/people/profile_editor.h"
#include "ui/people/profile_view.h"

namespace talvoro::ui {

void addPeopleViews(app::ViewDirectory& directory) {
  directory.profile = [](wxWindow* parent, app::AppContext& ctx, std::string const& userId) -> kit::ViewPanel* {
    // An empty id gives no view, so callers must be ready for null.
    if (userId.empty()) return nullptr;
    return new ProfileView(parent, ctx, userId);
  };
  directory.profileCard = [](wxWindow* parent, app::AppContext& ctx, std::string const& userId,
                             std::string const& name) { showProfileCard(parent, ctx, userId, name); };
  directory.followRequests = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new FollowRequestsView(parent, ctx);
  };
  // A null view also answers false.
  directory.isFollowRequests = [](kit::ViewPanel* view) { return dynamic_cast<FollowRequestsView*>(view) != nullptr; };
}

}  // namespace talvoro::ui
