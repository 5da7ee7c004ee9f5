#include "ui/bubbles/bubble_members_view.h"

#include "a11y/announcer.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void BubbleMembersView::open(app::AppContext& ctx, std::string const& publicId, std::optional<format::MemberList>) {
  if (publicId.empty()) return;
  ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
}

}  // namespace talvoro::ui
