// The pages of the settings dialog, each made unbuilt with the notebook as
// parent; the dialog builds and owns them.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

namespace kit {
class ViewPanel;
}

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

kit::ViewPanel* accountPage(wxWindow* parent, app::AppContext& ctx);
kit::ViewPanel* blockedPage(wxWindow* parent, app::AppContext& ctx);
kit::ViewPanel* audioPage(wxWindow* parent, app::AppContext& ctx);
kit::ViewPanel* gamesPage(wxWindow* parent, app::AppContext& ctx);
kit::ViewPanel* announcementsPage(wxWindow* parent, app::AppContext& ctx);
kit::ViewPanel* soundsPage(wxWindow* parent, app::AppContext& ctx);
// `menuBar`: the main window's, walked for its shortcuts; may be none.
kit::ViewPanel* shortcutsPage(wxWindow* parent, app::AppContext& ctx, wxMenuBar* menuBar);
// A page that says it is not in this build yet.
kit::ViewPanel* unavailablePage(wxWindow* parent);

}  // namespace talvoro::ui
