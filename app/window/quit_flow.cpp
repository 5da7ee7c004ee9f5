/*
 * Sorts the closes of the main window into hiding, refusing and ending, with `quitting` telling
 * onClose() which is meant. quit() and the end of session set it before the close arrives, and a
 * compose window that stays open clears it. exitFromMenu() adds its question and then goes through
 * quit().
 */
#include "app/window/quit_flow.h"

#include <wx/app.h>
#include <wx/frame.h>

#include "app/quit_rules.h"
#include "app/window/hangout_controls.h"
#include "app/window/window_hiding.h"
#include "app/window/window_host.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app {

QuitFlow::QuitFlow(AppContext& context, wxFrame& mainWindow, WindowHost& host, HangoutControls& hangoutControls,
                   WindowHiding& windowHiding)
    : ctx(context), frame(mainWindow), window(host), hangouts(hangoutControls), hiding(windowHiding) {}

void QuitFlow::start() {
  endSession = kit::ScopedBind(*wxTheApp, wxEVT_QUERY_END_SESSION, &QuitFlow::onQueryEndSession, this);
  frame.Bind(wxEVT_CLOSE_WINDOW, &QuitFlow::onClose, this);
}

void QuitFlow::onQueryEndSession(wxCloseEvent& event) {
  quitting = true;
  event.Skip();
}

void QuitFlow::onClose(wxCloseEvent& event) {
  // A forced close cannot be vetoed, so it is let through before the branches that call Veto().
  if (!event.CanVeto()) {
    event.Skip();
    return;
  }
  if (!quitting) {
    event.Veto();
    hiding.hide(true);
    return;
  }
  if (ComposeWindow* open = window.compose(); open != nullptr && !open->askToClose()) {
    // Cleared, or the next use of the close box would quit instead of hiding.
    quitting = false;
    event.Veto();
    return;
  }
  event.Skip();
}

void QuitFlow::quit() {
  if (quitStep(QuitSource::command, !frame.IsEnabled(), false) == QuitStep::refuse) {
    hiding.holdForDialog();
    return;
  }
  // Set first, because Close() runs onClose() before it returns.
  quitting = true;
  frame.Close(false);
}

void QuitFlow::exitFromMenu() {
  auto const question = exitQuestion(hangouts.inHangout(), ctx.hangout.hangoutTitle());
  // A disabled frame gets no question; quit() looks at IsEnabled() again and decides.
  if (question && frame.IsEnabled()) {
    kit::ConfirmOptions const ask{wxString::FromUTF8(question->title), wxString::FromUTF8(question->message),
                                  wxString::FromUTF8(question->confirm), wxString::FromUTF8(question->cancel), false};
    if (!window.confirm(ask)) return;
  }
  quit();
}

void QuitFlow::quitWithoutAsking() {
  // The forced close below never reaches askToClose(), so the compose window is dealt with here
  // first.
  if (ComposeWindow* open = window.compose()) open->discardAndClose();
  quitting = true;
  frame.Close(true);
}

}  // namespace talvoro::app
