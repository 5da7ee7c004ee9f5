// One playlist: its summary, Play all, the owner's Edit, and its pondles in
// playlist order, which the owner moves up and down or takes out.
#pragma once

#include <wx/menu.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/cancel.h"
#include "base/signal.h"
#include "kit/view_panel.h"
#include "sdk/models/PlaylistDetail.h"
#include "ui/pondle/play_state_rows.h"
#include "ui/pondle/pondle_list_source.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class PlaylistView : public kit::ViewPanel {
 public:
  PlaylistView(wxWindow* parent, app::AppContext& context, std::string publicId);

  wxWindow* initialFocus() override;
  void initUi() override;

  void load();
  void render();
  void playAll();
  void edit();
  void move(int delta);
  void removeSelected();
  // The pop-up menu of the selected pondle, not shown; null without one.
  std::unique_ptr<wxMenu> actionsMenu();

  // Called after every change saved here (edited, moved, removed).
  std::function<void()> onChanged;

  PondleListSource source;
  kit::VirtualList* list = nullptr;

 private:
  bool owner() const { return playlist && playlist->playlist.is_owner; }
  bool onKey(wxKeyEvent& event);
  void changed();

  app::AppContext& context;
  std::string publicId;
  std::optional<sdk::models::PlaylistDetail> playlist;
  CancelScope loading;
  CancelScope changes;  // moves and removals: every answer counts
  std::optional<PlayStateRows> playStates;
};

}  // namespace talvoro::ui
