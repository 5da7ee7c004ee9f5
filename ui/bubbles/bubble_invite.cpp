#include "a11y/announcer.h"
#include "ui/bubbles/bubble_forms.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void inviteToBubble(wxWindow*, app::AppContext& ctx, sdk::models::Bubble, std::function<void()>) {
  ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
}

}  // namespace talvoro::ui
