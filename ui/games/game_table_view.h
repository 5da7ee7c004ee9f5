// The screen of one game table: its zones, seats and information as lists a
// screen reader reads row by row, an action bar, and one speech queue that
// turns a burst of updates into one announcement. Stand-alone on a tab's
// stack (`open`) or embedded in a hangout's Table tab (`Setup`). The view
// wires the table's session to the owners it holds: the zones' lists
// (ZoneLists), the rows of buttons (ActionButtons), what the table says and
// sounds (TableVoice) and the options menu (TableOptions).
#pragma once

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/signal.h"
#include "base/timer.h"
#include "games/planning.h"
#include "games/table_session.h"
#include "kit/view_panel.h"
#include "ui/games/action_buttons.h"
#include "ui/games/table_canvas.h"
#include "ui/games/table_controls.h"
#include "ui/games/table_options.h"
#include "ui/games/table_rules.h"
#include "ui/games/table_voice.h"
#include "ui/games/zone_lists.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::audio {
class SoundPack;
}

namespace talvoro::ui {

class GameTableView : public kit::ViewPanel {
 public:
  struct Setup {
    bool embedded = false;
    std::function<bool()> mayEnd;
    std::function<void(bool waiting, std::string const& promptKey)> onWaiting;
    std::function<void(std::string const& tableId)> onEnded;
    std::function<bool()> ready;
  };

  GameTableView(wxWindow* parent, app::AppContext& ctx, std::string const& tableId, wxString const& title, Setup setup);
  GameTableView(wxWindow* parent, app::AppContext& ctx, std::string const& tableId, wxString const& title);

  // Pushes a table screen on the current tab's stack.
  static void open(app::AppContext& ctx, std::string const& tableId, wxString const& title);
  // The program's sound pack, for the tables' game sounds; none plays
  // without it.
  static void useSoundPack(audio::SoundPack const* pack);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  std::string const& tableId() const { return session.tableId(); }
  games::TableSession& tableSession() { return session; }
  // Whether the zone list of `zoneId` exists, and its window.
  wxWindow* zoneWindow(std::string const& zoneId) const;
  std::vector<Row> const* zoneRowsOf(std::string const& zoneId) const;
  wxWindow* statusWindow() const { return statusBox; }
  wxStaticText* notice() const { return noticeLine; }
  wxButton* barButton(std::string const& id) const;
  wxButton* options() const { return optionsButton; }
  TableCanvas* zoneCanvas(std::string const& zoneId) const;
  TableCanvas* seatsCanvas() const { return seatCanvas; }

  // The user's own doings (keys, clicks, menus).
  void activatePiece(std::string const& zoneId, std::size_t row);
  void press(std::string const& actionId);
  void showOptions();
  // The "Game options…" menu as it stands, unshown.
  std::unique_ptr<wxMenu> optionsMenu();

  // In front and in the active window; tests stand in for the window manager.
  std::function<bool()> inUseOverride;
  // Told of the sound names the screen asks for (tests).
  std::function<void(std::vector<std::string> const&)> soundsAsked;

 private:
  void arrange();
  // A picture's height changed: the panel lays out again.
  void relayout();
  void tick();
  void openWhenReady();
  void onUpdate(games::TableSession::Update const& update);
  std::optional<std::string> render(bool full);
  // Brings the lists, buttons and pictures in line with the view: true
  // when a control that held the focus went.
  bool renderControls(games::View const& view);
  wxWindow* landing();
  // Moves the focus where the table asks the user to act; false when it
  // asks nothing there.
  bool focusActingPlace();
  // Moves the focus to the user's own pieces; false when none says it is theirs.
  bool focusOwnPlace();
  bool focusPlace(std::optional<ActingPlace> const& place);
  games::Zone const* zone(std::string const& id) const;
  games::Action const* action(std::string const& id) const;
  void say(std::string const& text);
  bool inFront() const;
  bool inUse() const;
  void refused(std::string const& text);
  void failedToOpen(std::string const& text);
  void showMoves(std::vector<games::Move> const& moves, wxWindow* over);
  void showPieceMenu(std::string const& zoneId);

  app::AppContext& ctx;
  Setup setup;
  wxString title;
  games::TableSession session;
  TableVoice voice;
  TableOptions tableOptions;
  games::Layout layout;
  games::TablePlan plan;
  wxTextCtrl* statusBox = nullptr;
  wxStaticText* noticeLine = nullptr;
  wxScrolledWindow* tablePanel = nullptr;
  wxBoxSizer* tableSizer = nullptr;
  std::unique_ptr<ZoneLists> zones;
  std::unique_ptr<ActionButtons> bar;       // the actions of the game
  std::unique_ptr<ActionButtons> controls;  // the table's own, beside the options
  wxButton* optionsButton = nullptr;
  TableRows seatRows;
  std::unique_ptr<kit::VirtualList> seatList;
  TableCanvas* seatCanvas = nullptr;
  TableCanvas* infoCanvas = nullptr;
  TableRows infoRows;
  std::unique_ptr<kit::VirtualList> infoList;
  wxStaticText* attributionText = nullptr;
  PromptWatch prompts;
  bool started = false;
  Timer tickTimer;
  Connection updatedConnection;
  Connection refusedConnection;
  Connection failedConnection;
};

}  // namespace talvoro::ui
