// The bubbles' entries in the main window's view directory: the Bubbles
// screen (the user's bubbles, or browsing when signed out) and the
// questions about it.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addBubbleViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
