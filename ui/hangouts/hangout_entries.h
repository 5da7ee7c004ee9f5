// Fills the view directory's entries of the hangout screens: the Hangouts
// tab's list with its join callback, the new-hangout and edit forms, the
// in-hangout screen with its room and game table, and the hangout audio page
// of the settings dialog.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addHangoutViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
