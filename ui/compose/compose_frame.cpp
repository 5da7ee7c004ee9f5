/*
 * Hosts one compose view in a top-level window and brings each way of closing to destroySafely.
 * The view's onClose, discardAndClose and the title bar arrive through the close event, askToClose
 * directly. forceClose records that the draft question no longer matters, and destroyPending
 * carries a close over to afterModal while a dialog of the view still runs.
 */
#include "ui/compose/compose_frame.h"

#include <wx/persist/toplevel.h>
#include <wx/sizer.h>

#include "kit/platform_helpers.h"
#include "ui/shell/help.h"

namespace talvoro::ui {

ComposeFrame::ComposeFrame(wxWindow* parent, app::AppContext& ctx)
    : ComposeFrame(parent, ctx, ComposeView::Options{}) {}

ComposeFrame::ComposeFrame(wxWindow* parent, app::AppContext& ctx, ComposeView::Options options)
    : wxFrame(parent, wxID_ANY, "New pondle") {
  // wxPersistentRegisterAndRestore below stores the geometry under this name, so the name must be
  // set before that call.
  SetName("ComposeFrame");
  view = new ComposeView(this, ctx, std::move(options));
  // The view has settled the draft before it calls this, so forceClose keeps onCloseWindow from
  // asking again.
  view->onClose = [this] {
    forceClose = true;
    Close(false);
  };
  view->afterModal = [this] {
    if (destroyPending) CallAfter([this] { Destroy(); });
  };
  view->build();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(view, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  SetMinSize(wxSize(560, 520));
  SetSize(wxSize(640, 720));
  if (!wxPersistentRegisterAndRestore(this)) Centre(wxBOTH);
  Bind(wxEVT_CHAR_HOOK, [this, &ctx](wxKeyEvent& event) {
    if (kit::isHelpKey(event)) {
      showHelp(ctx.announcer);
      return;
    }
    event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, &ComposeFrame::onCloseWindow, this);
}

ComposeFrame::~ComposeFrame() = default;

void ComposeFrame::bringForward() {
  if (IsIconized()) Iconize(false);
  Raise();
  view->focusDraft();
}

void ComposeFrame::postInBubble(std::string const& bubblePublicId) { view->postInBubble(bubblePublicId); }

void ComposeFrame::discardAndClose() {
  forceClose = true;
  view->abandon();
  Close(true);
}

bool ComposeFrame::askToClose() {
  // forceClose is read twice because the question runs an event loop in which discardAndClose can
  // set it; "Keep editing" then no longer holds the window.
  if (!forceClose && !view->confirmDiscard() && !forceClose) return false;
  destroySafely();
  return true;
}

void ComposeFrame::onCloseWindow(wxCloseEvent& event) {
  if (forceClose || !event.CanVeto()) {
    destroySafely();
    return;
  }
  bool const discard = view->confirmDiscard();
  // A sign-out during the question closes the window whatever the answer.
  if (discard || forceClose) {
    destroySafely();
    return;
  }
  event.Veto();
}

void ComposeFrame::destroySafely() {
  // Destroying the view under its own modal run would pull the window out
  // from under the code that opened the dialog; wait until it returns.
  if (view->inModal()) {
    destroyPending = true;
    return;
  }
  Destroy();
}

void addComposeEntries(app::ViewDirectory& directory) {
  directory.compose = [](wxWindow* parent, app::AppContext& ctx) -> app::ComposeWindow* {
    return new ComposeFrame(parent, ctx);
  };
  directory.help = [](wxWindow*, app::AppContext& ctx) { showHelp(ctx.announcer); };
}

}  // namespace talvoro::ui
