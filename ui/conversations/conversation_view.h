// Conversations as other pages reach them. This build has no conversation
// pages yet: opening one says so.
#pragma once

#include <string>

#include "base/cancel.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class ConversationView {
 public:
  // Opens the direct conversation with this person on the current tab.
  static void openDirect(app::AppContext& ctx, std::string const& userId, CancelToken token);
};

}  // namespace talvoro::ui
