// The form that makes a new playlist or changes one's name, description and
// audience.
#pragma once

#include <wx/window.h>

#include <functional>

#include "sdk/models/Playlist.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Runs the form and returns when it has closed. `playlist` null makes a new
// one; `saved` gets the playlist the server returned, only after a save that
// succeeded while the form was open.
void editPlaylist(wxWindow* parent, app::AppContext& ctx, sdk::models::Playlist const* playlist,
                  std::function<void(sdk::models::Playlist const&)> saved);

}  // namespace talvoro::ui
