// The Player menu's commands as the main window runs them: play or pause,
// stop, skip by the stored step, the queue, the volume in whole percent and
// the playback speed with its checked item, each outcome spoken.
#pragma once

class wxFrame;

namespace talvoro::app {

struct AppContext;
class WindowHost;

class PlayerCommands {
 public:
  // `frame` is the window whose menu bar holds the commands.
  PlayerCommands(AppContext& ctx, WindowHost& window, wxFrame& frame);
  PlayerCommands(PlayerCommands const&) = delete;
  PlayerCommands& operator=(PlayerCommands const&) = delete;

  // Binds the commands and applies the stored speed, unspoken.
  void bindCommands();
  // Snaps to the nearest offered speed, stores it and checks its item.
  void setSpeed(float speed, bool announce);
  // The skip items' labels, after the stored step changed.
  void updateSkipLabels();

 private:
  void playPause();
  void skip(bool forward);
  void stepVolume(float step);

  AppContext& ctx;
  WindowHost& window;
  wxFrame& frame;
};

}  // namespace talvoro::app
