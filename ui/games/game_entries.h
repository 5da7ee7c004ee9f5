// Fills the view directory's entries of the game screens: the Games screen
// (Go > Games) and the main window's questions about an open table.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::audio {
class SoundPack;
}

namespace talvoro::ui {

void addGameViews(app::ViewDirectory& directory, audio::SoundPack const* pack);

}  // namespace talvoro::ui
