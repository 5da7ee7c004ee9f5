// Putting one pondle into the user's playlists, or taking it out, from a
// checklist whose every change is sent at once; also makes a new playlist.
#pragma once

#include <wx/window.h>

#include "base/cancel.h"
#include "sdk/models/Pondle.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// Returns at once; the dialog opens when the user's playlists arrive,
// unless `token` was cancelled or `parent` went meanwhile.
void addToPlaylist(wxWindow* parent, app::AppContext& ctx, sdk::models::Pondle const& pondle, CancelToken token);

}  // namespace talvoro::ui
