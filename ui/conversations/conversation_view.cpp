#include "ui/conversations/conversation_view.h"

#include "a11y/announcer.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void ConversationView::openDirect(app::AppContext& ctx, std::string const&, CancelToken) {
  ctx.announcer.announce(app::kNotAvailable, a11y::Priority::interrupt);
}

}  // namespace talvoro::ui
