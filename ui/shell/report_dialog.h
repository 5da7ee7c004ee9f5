// Reporting a person, a pondle, a comment, a message or a bubble: loads the
// reasons, asks which one applies with optional details, and sends the report.
#pragma once

#include <wx/window.h>

#include <string>

#include "base/cancel.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Returns at once; the dialog opens when the reasons arrive, unless `token`
// was cancelled or `parent` went meanwhile. `kind` is the target type sent
// ("pondle", "comment", "profile", "message", "bubble"), `label` ends the
// question ("this pondle").
void reportContent(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string const& kind,
                   std::string const& id, std::string const& label);

}  // namespace talvoro::ui
