// The playlists' entry in the main window's view directory: the Playlists
// command opens the signed-in user's playlists.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addPlaylistViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
