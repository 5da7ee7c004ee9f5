// Changing and removing one pondle: the owner's edit form and delete, and a
// bubble manager's removal of someone else's pondle.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

#include "base/cancel.h"
#include "sdk/models/Pondle.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Runs the edit form and returns when it has closed. `onEdited` gets the
// pondle as the server now has it, unless `token` (the calling view's) was
// cancelled meanwhile.
void editPondle(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                std::function<void(sdk::models::Pondle const&)> onEdited);

// Asks, then deletes; `onRemoved` gets the public id unless `token` was
// cancelled. The outcome is spoken even when the view has gone.
void deletePondle(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                  std::function<void(std::string const&)> onRemoved);

// Asks, then takes someone else's pondle out of the bubble the user manages.
void removeFromBubble(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token,
                      std::function<void(std::string const&)> onRemoved);

}  // namespace talvoro::ui
