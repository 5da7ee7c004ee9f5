// What the main window lends the owners it hands work to (the unread counts,
// the hangout controls, hiding, the update flow, the player's commands, the
// compose window): speech, its activity, its questions and notices, its tabs
// and status line. The window implements it;
// a flow's own tests can stand in for it.
#pragma once

#include <string>

namespace kit {
struct ConfirmOptions;
class ViewStack;
}  // namespace kit

namespace talvoro::app {

class ComposeWindow;

// The window's tabs, in tab order.
enum class WindowTab : int { Home = 0, Messages = 1, Hangouts = 2, Notifications = 3 };

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Spoken by the screen reader; an interrupting text cuts off what is said.
  virtual void say(std::string const& text, bool interrupt) = 0;
  // Whether the window is the active one.
  virtual bool active() const = 0;
  virtual bool signedIn() const = 0;
  // A desktop notice titled with the program's name.
  virtual void notify(std::string const& text) = 0;
  // A yes/no question over the window.
  virtual bool confirm(kit::ConfirmOptions const& question) = 0;

  virtual WindowTab currentTab() const = 0;
  virtual kit::ViewStack* stackOf(WindowTab tab) const = 0;
  // Brings the tab forward, its current view focused.
  virtual void selectTab(WindowTab tab) = 0;
  // Replaces the tab's views with a fresh root.
  virtual void resetTab(WindowTab tab) = 0;
  virtual void setTabText(WindowTab tab, std::string const& text) = 0;
  virtual void setMenuLabel(int command, std::string const& label) = 0;
  // A flow's field of the status line changed: the line is drawn again.
  virtual void statusChanged() = 0;
  // The compose window while it is open, else null.
  virtual ComposeWindow* compose() const = 0;
  // Closes the window without asking, which ends the program.
  virtual void closeNow() = 0;
};

}  // namespace talvoro::app
