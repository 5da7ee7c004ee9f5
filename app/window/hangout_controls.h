// The hangout around the session as the main window controls it: the
// Hangout menu's commands, joining, leaving and ending with their questions,
// the game table and the mixer in the Hangouts tab, the tab's label and the
// status line's hangout field, and the stored hangout preferences.
#pragma once

#include <cstdint>
#include <string>

#include "base/signal.h"

class wxWindow;

namespace kit {
class ViewPanel;
}

namespace talvoro::app {

struct AppContext;
class WindowHost;

class HangoutControls {
 public:
  // `frame` is the window whose menu commands these are and over which
  // their dialogs open.
  HangoutControls(AppContext& ctx, WindowHost& window, wxWindow& frame);
  HangoutControls(HangoutControls const&) = delete;
  HangoutControls& operator=(HangoutControls const&) = delete;

  // Applies the stored preferences, stores their changes, follows the session.
  void start();
  void bindCommands();

  bool inHangout() const;
  // Joins, asking first when that leaves another hangout.
  void join(std::string const& id, std::string const& title);
  void leave();
  void end();
  void showLiveHangouts(std::int64_t count);
  // The status line's hangout field.
  std::string const& statusText() const { return status; }

  // The in-hangout view at the bottom of the Hangouts tab, and its room.
  kit::ViewPanel* hangoutView() const;
  kit::ViewPanel* roomView() const;

 private:
  void render();
  void toggleSpatial();
  void stepVolume(float step);
  void saveSettings();
  void newHangout();
  void startGame();
  void gameTable();
  void toggleMixer();

  AppContext& ctx;
  WindowHost& window;
  wxWindow& frame;
  std::int64_t liveHangouts = 0;
  std::string status;
  Signal<>::Connection changedConnection;
  Signal<std::string const&>::Connection endedConnection;
  Signal<std::string const&, float>::Connection personVolumeConnection;
  Signal<std::string const&, bool>::Connection personCentredConnection;
  Signal<>::Connection mixerConnection;
};

}  // namespace talvoro::app
