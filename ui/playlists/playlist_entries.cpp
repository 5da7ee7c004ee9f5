/*
 * Fills the directory's playlists entry with a factory that makes a new PlaylistsView for the
 * given user id.
 */
#include "ui/playlists/playlist_entries.h"

#include "ui/playlists/playlists_view.h"

namespace talvoro::ui {

void addPlaylistViews(app::ViewDirectory& directory) {
  directory.playlists = [](wxWindow* parent, app::AppContext& ctx, std::string const& userId) -> kit::ViewPanel* {
    return new PlaylistsView(parent, ctx, userId);
  };
}

}  // namespace talvoro::ui
