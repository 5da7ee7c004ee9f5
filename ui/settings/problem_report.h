// The problem report: the user says what went wrong; the report goes to the
// error-tracking server with the facts that matter for that area.
#pragma once

#include <wx/window.h>

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Runs the dialog modally and returns when it closes; says so and opens
// nothing when this copy can't send reports.
void sendReport(wxWindow* parent, app::AppContext& ctx);

}  // namespace talvoro::ui
