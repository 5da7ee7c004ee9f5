// The compose window as the main window opens it: one at a time, brought
// forward when asked for again, aimed at a bubble when the command names
// one, and only for a signed-in user.
#pragma once

#include <wx/weakref.h>

#include <string>

class wxWindow;

namespace talvoro::app {

struct AppContext;
class ComposeWindow;
class WindowHost;

class ComposeLauncher {
 public:
  // `parent` is the window the compose window belongs to.
  ComposeLauncher(AppContext& ctx, WindowHost& window, wxWindow& parent);
  ComposeLauncher(ComposeLauncher const&) = delete;
  ComposeLauncher& operator=(ComposeLauncher const&) = delete;

  // Opens the compose window, or brings the open one forward; a non-empty
  // `target` is the bubble to post in.
  void open(std::string const& target);
  // The compose window while it is open, else null.
  ComposeWindow* current() const;

 private:
  AppContext& ctx;
  WindowHost& window;
  wxWindow& parent;
  ComposeWindow* composer = nullptr;  // valid while composerWindow lives
  wxWeakRef<wxWindow> composerWindow;
};

}  // namespace talvoro::app
