// The feeds' entries in the main window's view directory: the Home tab's
// root, the Bookmarks screen, and the questions about the feed inside a view.
#pragma once

#include "app/view_directory.h"

namespace talvoro::ui {

void addFeedViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
