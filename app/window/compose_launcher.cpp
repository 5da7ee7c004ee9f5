/*
 * Refuses a signed-out user, then reuses the compose window still alive or builds one through the
 * view directory, handing it a non-empty target before it is first shown.
 */
#include "app/window/compose_launcher.h"

#include <wx/window.h>

#include "app/window/window_host.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

ComposeLauncher::ComposeLauncher(AppContext& context, WindowHost& host, wxWindow& owner)
    : ctx(context), window(host), parent(owner) {}

// The weak reference empties itself when the window is destroyed, so it, not the raw pointer,
// decides whether `composer` may still be used.
ComposeWindow* ComposeLauncher::current() const { return composerWindow ? composer : nullptr; }

void ComposeLauncher::open(std::string const& target) {
  if (!window.signedIn()) {
    window.say("Sign in to post a pondle", false);
    return;
  }
  if (ComposeWindow* shown = current()) {
    if (!target.empty()) shown->postInBubble(target);
    shown->bringForward();
    return;
  }
  if (!views().compose) {
    window.say(kNotAvailable, true);
    return;
  }
  composer = views().compose(&parent, ctx);
  if (composer == nullptr) return;
  composerWindow = composer->window();
  if (!target.empty()) composer->postInBubble(target);
  composer->window()->Show();
  composer->bringForward();
}

}  // namespace talvoro::app
