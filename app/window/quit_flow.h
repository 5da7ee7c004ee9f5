// How the main window closes: the close box and Ctrl+W hide it, File, Exit
// asks first while the user is in a hangout, a quit waits for the compose
// window's unsaved work and is refused while a dialog holds the window, the
// desktop's end of session quits, and a signal quits without a question.
#pragma once

#include "kit/scoped_bind.h"

class wxCloseEvent;
class wxFrame;

namespace talvoro::app {

struct AppContext;
class HangoutControls;
class WindowHiding;
class WindowHost;

class QuitFlow {
 public:
  QuitFlow(AppContext& ctx, wxFrame& frame, WindowHost& window, HangoutControls& hangouts, WindowHiding& hiding);
  QuitFlow(QuitFlow const&) = delete;
  QuitFlow& operator=(QuitFlow const&) = delete;

  // Follows the window's close requests and the desktop's end of session.
  void start();
  // Closes the window for good, unless a dialog holds it.
  void quit();
  // File, Exit: asks first while the user is in a hangout, then quits.
  void exitFromMenu();
  // Ends the program without a question, for a signal (nobody may be there
  // to answer): unsaved work in the compose window is dropped.
  void quitWithoutAsking();

  // A close the window receives now ends the program; otherwise it hides.
  bool quitting = false;

 private:
  void onQueryEndSession(wxCloseEvent& event);
  void onClose(wxCloseEvent& event);

  AppContext& ctx;
  wxFrame& frame;
  WindowHost& window;
  HangoutControls& hangouts;
  WindowHiding& hiding;
  kit::ScopedBind endSession;
};

}  // namespace talvoro::app
