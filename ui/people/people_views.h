// Puts the pages about people into the main window's view directory: the
// user's own profile and the follow requests.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addPeopleViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
