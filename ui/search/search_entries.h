// The search and notifications screens' entries in the main window's view
// directory: the Notifications tab's root, the search screen, and the
// questions about which of them is open.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addSearchViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
