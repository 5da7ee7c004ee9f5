// The feeds' entries in the main window's view directory: the Home tab's
// root, the Bookmarks screen, the questions about the feed inside a view, and
// the pondle page and a person's feed for the profile page.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addFeedViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
