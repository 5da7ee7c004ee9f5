// The further actions on one pondle (playlists, pin, save, edit, delete,
// remove from a bubble, report) that every pondle menu ends with.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <string>

#include "base/cancel.h"
#include "sdk/models/Pondle.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

struct PondleMenuOptions {
  // After an edit was saved, with the pondle as the server now has it.
  std::function<void(sdk::models::Pondle const&)> onEdited;
  // After the pondle was deleted or taken out of its bubble, with its public id.
  std::function<void(std::string const&)> onRemoved;
  // The user owns or moderates the pondle's bubble.
  bool managesBubble = false;
};

// Appends a separator and the further actions to a menu the caller is
// building; nothing at all unless signed in. `parent` owns the dialogs the
// items open; `token` is the calling view's, cancelled when it goes.
void appendMoreActions(wxMenu& menu, wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle,
                       CancelToken token, PondleMenuOptions options);

}  // namespace talvoro::ui
