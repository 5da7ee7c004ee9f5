// The window of its own in which a new pondle is made: it hosts one compose
// view, remembers its place, opens the help, and asks before a draft is lost.
#pragma once

#include <wx/frame.h>

#include <string>

#include "ui/compose/compose_view.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::ui {

class ComposeFrame : public wxFrame, public app::ComposeWindow {
 public:
  ComposeFrame(wxWindow* parent, app::AppContext& ctx);
  ComposeFrame(wxWindow* parent, app::AppContext& ctx, ComposeView::Options options);
  ~ComposeFrame() override;

  void bringForward() override;
  void postInBubble(std::string const& bubblePublicId) override;
  // Closes without asking; the draft is lost. While a dialog of the view is
  // open the window goes once that dialog has returned.
  void discardAndClose() override;
  wxWindow* window() override { return this; }
  bool askToClose() override;

  ComposeView* composeView() const { return view; }

 private:
  void onCloseWindow(wxCloseEvent& event);
  // Destroys the window now, or once the view's modal run has returned.
  void destroySafely();

  ComposeView* view = nullptr;
  bool forceClose = false;
  bool destroyPending = false;
};

// Fills the view directory's compose window and help entries.
void addComposeEntries(app::ViewDirectory& directory);

}  // namespace talvoro::ui
