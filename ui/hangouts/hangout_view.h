// The screen of the hangout the user is in: the room alone while the hangout
// has no game table, a "Room"/"Table" notebook while it has one. It follows
// the hangout's table, says when one turns up, marks the Table tab while the
// game waits on the user, and lets an owner or admin start a game.
#pragma once

#include <wx/notebook.h>

#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "games/venue_table.h"
#include "kit/view_panel.h"

namespace talvoro::app {
struct AppContext;
}
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::ui {

class GameTableView;
class HangoutRoomView;

class HangoutView : public kit::ViewPanel {
 public:
  HangoutView(wxWindow* parent, app::AppContext& ctx, hangout::HangoutSession& session);
  ~HangoutView() override;

  wxWindow* initialFocus() override;
  void initUi() override;

  // The Table tab is there and selected.
  bool showingTable() const;
  void showRoom();
  void showTable();
  void startGame();

  HangoutRoomView* roomView() const { return room; }
  GameTableView* tableView() const { return table; }
  wxNotebook* notebook() const { return book; }
  games::VenueTable* venueTable() const { return venue.get(); }

  // Whether the program's window is the active one; tests stand in for the
  // window manager.
  std::function<bool()> activeOverride;

 private:
  void onTableChanged();
  void addTable(games::TableSummary const& summary);
  void removeTable();
  void labelTable();
  void onWaiting(bool waits, std::string const& promptKey);
  bool windowActive() const;
  void say(std::string const& text);

  app::AppContext& ctx;
  hangout::HangoutSession& session;
  CancelScope starting;  // games started from here: every answer counts
  HangoutRoomView* room = nullptr;
  wxNotebook* book = nullptr;
  GameTableView* table = nullptr;
  std::string tableId;
  std::string startedId;
  std::unique_ptr<games::VenueTable> venue;
  bool seenChange = false;
  bool waiting = false;
  std::string lastWaitingText;
  Timer timer;
  Connection tableChanged;
};

}  // namespace talvoro::ui
