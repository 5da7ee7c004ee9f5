#include "ui/bubbles/bubble_view.h"

#include "a11y/announcer.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void BubbleView::open(app::AppContext& ctx, std::string const& publicId) {
  if (publicId.empty()) return;
  ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
}

}  // namespace talvoro::ui
