// One profile's playlists: the user's own, which can be made, changed and
// deleted here, or another person's, which can only be opened.
#pragma once

#include <wx/menu.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "sdk/models/Playlist.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class PlaylistListSource : public kit::ListRows<sdk::models::Playlist> {
 public:
  static std::vector<kit::ListColumn> columns();

 protected:
  std::string id(sdk::models::Playlist const& playlist) const override { return playlist.public_id; }
  std::string text(sdk::models::Playlist const& playlist) const override;
  std::string cell(sdk::models::Playlist const& playlist, std::size_t column) const override;
};

class PlaylistsView : public kit::ViewPanel {
 public:
  PlaylistsView(wxWindow* parent, app::AppContext& context, std::string profileId);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  // The profile shown is the signed-in user's.
  bool mine() const;
  void open(std::size_t row);
  void edit(std::size_t row);
  void remove(std::size_t row);
  void create();
  // The pop-up menu of a row, not shown.
  std::unique_ptr<wxMenu> contextMenu(std::size_t row);

  PlaylistListSource source;
  kit::VirtualList* list = nullptr;

 private:
  void setStatus(std::string const& text);

  app::AppContext& context;
  std::string profileId;
  CancelScope loading;
  CancelScope deleting;  // every answer counts: only the view's end cancels it
};

}  // namespace talvoro::ui
