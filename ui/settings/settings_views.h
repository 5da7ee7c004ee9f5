// Puts the settings dialog, the problem report and the licences into the
// main window's directory.
#pragma once

#include "ui/shell/view_directory.h"

namespace talvoro::ui {

void addSettingsViews(app::ViewDirectory& directory);

}  // namespace talvoro::ui
