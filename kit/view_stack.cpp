/*
 * Keeps views in a vector whose last entry is the visible one. push(), pop() and reset() change
 * the vector, swap what is shown, then call notifyChanged(), which StackPage uses to redraw its
 * header; push() and pop() also move the keyboard focus. Covered views stay alive and in the
 * sizer, hidden, with their last focus in a weak reference. Removed views are detached, hidden and
 * scheduled for deletion.
 */
#include "kit/view_stack.h"

#include <wx/app.h>
#include <wx/sizer.h>

#include "kit/platform_helpers.h"
#include "kit/rules.h"
#include "kit/screen.h"
#include "kit/view_panel.h"

namespace kit {
namespace {

// A window counts as inside itself. A null window, as when nothing has the focus, is inside
// nothing.
bool isInside(wxWindow* window, wxWindow* container) {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    if (w == container) return true;
  }
  return false;
}

// A remembered control may have been destroyed, which leaves null, or be hidden, by itself or
// through a parent.
bool usable(wxWindow* window) { return window != nullptr && window->IsShownOnScreen(); }

// The strip above the stack: never takes the focus, by keyboard or mouse.
class HeaderStrip : public wxPanel {
 public:
  explicit HeaderStrip(wxWindow* parent) : wxPanel(parent) {}
  bool AcceptsFocus() const override { return false; }
  bool AcceptsFocusFromKeyboard() const override { return false; }
};

}  // namespace

ViewStack::ViewStack(wxWindow* parent) : wxPanel(parent) { SetSizer(new wxBoxSizer(wxVERTICAL)); }

wxWindow* ViewStack::focusedInTop() const {
  if (entries.empty()) return nullptr;
  wxWindow* focused = wxWindow::FindFocus();
  return isInside(focused, entries.back().view) ? focused : nullptr;
}

void ViewStack::push(ViewPanel* view) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!entries.empty()) {
    // Read before Hide(), which can move the focus. Null is stored when the focus is outside the
    // view, and pop() then uses initialFocus().
    entries.back().focus = focusedInTop();
    entries.back().view->Hide();
  }
  entries.push_back(Entry{view, {}});
  show(view);
  if (wxWindow* first = view->initialFocus()) requestFocus(first);
  notifyChanged();
}

bool ViewStack::pop() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // The last view stays: nothing is popped, and the false lets StackPage pass Escape on.
  if (entries.size() < 2) return false;
  ViewPanel* view = entries.back().view;
  entries.pop_back();
  GetSizer()->Detach(view);
  view->Hide();
  // Deleted after the current event, so callers may still touch it.
  wxTheApp->ScheduleForDestruction(view);
  Entry& top = entries.back();
  show(top.view);
  if (wxWindow* remembered = top.focus.get(); usable(remembered)) {
    requestFocus(remembered);
  } else if (wxWindow* first = top.view->initialFocus()) {
    requestFocus(first);
  }
  notifyChanged();
  return true;
}

// The focus is left alone; focusCurrent() can set it afterwards. The new root must not already be
// in the stack, as every view held so far is scheduled for deletion.
void ViewStack::reset(ViewPanel* root) {
  TALVORO_CHECK_SEQUENCE(sequence);
  for (auto& entry : entries) {
    GetSizer()->Detach(entry.view);
    entry.view->Hide();
    wxTheApp->ScheduleForDestruction(entry.view);
  }
  entries.clear();
  entries.push_back(Entry{root, {}});
  show(root);
  notifyChanged();
}

ViewPanel* ViewStack::current() const { return entries.empty() ? nullptr : entries.back().view; }

std::vector<ViewPanel*> ViewStack::views() const {
  std::vector<ViewPanel*> out;
  out.reserve(entries.size());
  for (auto const& entry : entries) out.push_back(entry.view);
  return out;
}

void ViewStack::focusCurrent() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (entries.empty()) return;
  Entry& top = entries.back();
  if (wxWindow* remembered = top.focus.get(); usable(remembered)) {
    requestFocus(remembered);
  } else if (wxWindow* first = top.view->initialFocus()) {
    requestFocus(first);
  }
}

void ViewStack::rememberFocus() {
  // Unlike push(), this keeps the earlier memory when the focus is outside the top view. A
  // non-null result also means that entries is not empty.
  if (wxWindow* focused = focusedInTop()) entries.back().focus = focused;
}

void ViewStack::notifyChanged() {
  if (onChanged) onChanged();
}

void ViewStack::show(ViewPanel* view) {
  // A covered view coming back is still in the sizer, and a window must not be added twice.
  if (GetSizer()->GetItem(view) == nullptr) GetSizer()->Add(view, 1, wxEXPAND);
  view->Show();
  Layout();
}

ViewStack* ViewStack::of(wxWindow* window) {
  for (wxWindow* w = window; w != nullptr; w = w->GetParent()) {
    if (auto* stack = dynamic_cast<ViewStack*>(w)) return stack;
  }
  return nullptr;
}

StackPage::StackPage(wxWindow* parent) : wxPanel(parent) {
  header = new HeaderStrip(this);
  back = new wxButton(header, wxID_ANY, wxString::FromUTF8("\u2190 Back"), wxDefaultPosition,
                      wxDefaultSize, wxBU_EXACTFIT);
  setAccessibleValue(back, "Back", {});
  back->DisableFocusFromKeyboard();
  // The stack member is read at the click, so it can be set further down.
  back->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { stack->pop(); });

  // Long text is cut at its start and keeps its end. Without autoresize, a new text does not
  // change the control's size.
  title = new wxStaticText(header, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                           wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_START);
  wxFont font = header->GetFont().Bold();
  font.SetFractionalPointSize(font.GetFractionalPointSize() * 1.15);
  title->SetFont(font);
  title->SetMinSize(wxSize(80, title->GetCharHeight()));

  auto* strip = new wxBoxSizer(wxHORIZONTAL);
  strip->Add(back, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
  strip->Add(title, 1, wxALIGN_CENTER_VERTICAL, 0);
  header->SetSizer(strip);

  stack = new ViewStack(this);
  stack->onChanged = [this] { renderHeader(); };

  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(header, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 4);
  page->Add(stack, 1, wxEXPAND, 0);
  SetSizer(page);
  header->Hide();

  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (isPlainEscape(event.GetKeyCode(), event.GetModifiers()) && stack->pop()) return;
    event.Skip();
  });
}

bool StackPage::built() const { return stack->current() != nullptr; }

void StackPage::renderHeader() {
  auto const views = stack->views();
  if (views.size() >= 2) {
    std::vector<wxString> titles;
    titles.reserve(views.size());
    for (auto* view : views) titles.push_back(view->getTitle());
    wxString const joined = breadcrumb(titles);
    if (title->GetLabelText() != joined) title->SetLabelText(joined);
  }
  bool const wanted = views.size() >= 2;
  // A new layout is needed only when the strip appears or goes, as from one view to two. From two
  // to three only the text changes.
  if (header->IsShown() != wanted) {
    header->Show(wanted);
    Layout();
  }
}

}  // namespace kit
