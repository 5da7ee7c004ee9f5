/*
 * Turns a request for a profile into an interrupting announcement, once it has checked for an id.
 */
#include "ui/profile_view.h"

#include "a11y/announcer.h"
#include "app/app_context.h"
#include "app/view_directory.h"

namespace talvoro::ui {

void ProfileView::open(app::AppContext& ctx, std::string const& userId) {
  if (userId.empty()) return;
  ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
}

}  // namespace talvoro::ui
