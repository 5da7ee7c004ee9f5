// The settings dialog: eight pages in a notebook, opened on a given page or
// on the one shown last in this run.
#pragma once

#include <wx/frame.h>

#include <optional>

#include "ui/shell/preferences.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Shows the dialog modally over `parent` and returns when it has closed.
void openSettings(wxFrame* parent, app::AppContext& ctx, std::optional<SettingsPage> page);

}  // namespace talvoro::ui
