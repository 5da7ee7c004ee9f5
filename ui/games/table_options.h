// The "Game options…" menu of a game table: how to play, the game sounds,
// the user's seat and the table's management, each with its confirmation.
#pragma once

#include <wx/menu.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "games/records.h"
#include "games/table_session.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class TableOptions {
 public:
  struct Setup {
    std::function<bool()> mayEnd;  // the venue lets the user end the table
    std::function<void(std::string const& tableId)> onEnded;
    std::function<void(std::string const& text)> say;
    std::function<void()> tap;  // a sound at the volume just chosen
  };

  // `parent`: the table's screen, over which the dialogs open.
  TableOptions(wxWindow& parent, app::AppContext& ctx, games::TableSession& session, Setup setup);

  // The menu as the table stands, unshown.
  std::unique_ptr<wxMenu> menu();

 private:
  void confirmEnd();
  void confirmRemove(games::Seat const& seat);
  void confirmLeave();

  wxWindow& parent;
  app::AppContext& ctx;
  games::TableSession& session;
  Setup setup;
  CancelScope rules;  // the game's rules for "How to play": the last asked wins
};

}  // namespace talvoro::ui
