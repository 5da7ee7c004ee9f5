// The Hangouts page of the settings dialog: devices, listening mode, echo
// handling, spatial sound and volume for hangouts, applied to the session
// and saved as they change, and a spoken microphone check.
#pragma once

#include <wx/window.h>

namespace kit {
class ViewPanel;
}
namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// The page, unbuilt, as a child of `parent`.
kit::ViewPanel* hangoutAudioPage(wxWindow* parent, app::AppContext& ctx);

}  // namespace talvoro::ui
