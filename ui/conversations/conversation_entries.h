// Fills the view directory's entries of the Messages tab: its root view and
// the main window's questions about an open conversation page.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addConversationViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
