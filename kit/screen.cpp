/*
 * Answers visibility questions by walking parent links upwards, and routes focus requests past one
 * process-wide watcher. Both visibility tests share the same walk and differ only in how they
 * judge the top-level window it ends at. The containment tests walk the same links but ignore
 * whether anything is shown.
 */
#include "kit/screen.h"

#include <wx/bookctrl.h>
#include <wx/toplevel.h>

#include "kit/view_panel.h"
#include "kit/view_stack.h"

namespace kit {

namespace {
std::function<void(wxWindow*)>& focusWatcher() {
  static std::function<void(wxWindow*)> watcher;
  return watcher;
}
}  // namespace

namespace {

// Walks from `window` up to its top-level window; `top` then decides on that
// window itself.
template <typename Top>
bool shownUpTo(wxWindow* window, Top top) {
  // The window visited just before `w`, so a notebook or stack can be asked about the branch the
  // walk came up through. It is null on the first step: a notebook asked about itself is not
  // tested for its page.
  wxWindow* child = nullptr;
  for (wxWindow* w = window; w != nullptr; child = w, w = w->GetParent()) {
    if (w->IsTopLevel()) return top(w);
    if (!w->IsShown()) return false;
    if (auto* book = dynamic_cast<wxBookCtrlBase*>(w); book != nullptr && child != nullptr) {
      int const page = book->GetSelection();
      if (page == wxNOT_FOUND || book->GetPage(static_cast<std::size_t>(page)) != child) return false;
    }
    if (auto* stack = dynamic_cast<ViewStack*>(w); stack != nullptr && child != nullptr) {
      // Only a ViewPanel child has to be the current view; another direct child of the stack
      // passes.
      if (dynamic_cast<ViewPanel*>(child) != nullptr && stack->current() != child) return false;
    }
  }
  // Reached when the parents run out before a top-level window, and at once for a null window.
  return true;
}

}  // namespace

bool shownOnScreen(wxWindow* window) {
  if (window == nullptr) return false;
  return shownUpTo(window, [](wxWindow* top) {
    auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
    return top->IsShown() && (frame == nullptr || !frame->IsIconized());
  });
}

bool shownInItsWindow(wxWindow* window) {
  return shownUpTo(window, [](wxWindow*) { return true; });
}

bool isInside(wxWindow const* inner, wxWindow const* container) {
  if (container == nullptr) return false;
  for (wxWindow const* w = inner; w != nullptr; w = w->GetParent()) {
    if (w == container) return true;
  }
  return false;
}

bool focusInside(wxWindow const* container) { return isInside(wxWindow::FindFocus(), container); }

void requestFocus(wxWindow* window) {
  if (window == nullptr) return;
  window->SetFocus();
  // Told of the request even if the focus did not move.
  if (auto const& watcher = focusWatcher()) watcher(window);
}

void watchFocus(std::function<void(wxWindow*)> watcher) { focusWatcher() = std::move(watcher); }

}  // namespace kit
