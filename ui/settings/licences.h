// The licences of the software this build uses, read from the notices file
// in the resources folder: one row per library and its licence text.
#pragma once

#include <wx/window.h>

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Shows the dialog modally, or a box saying the notices are missing.
void showLicences(wxWindow* parent, app::AppContext& ctx);

}  // namespace talvoro::ui
