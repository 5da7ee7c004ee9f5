// The views open in one tab: only the top one is shown, each covered view's
// focused control is remembered, and popped views are deleted after the
// current event. A stack page puts a Back button and a breadcrumb above it.
#pragma once

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/weakref.h>

#include <functional>
#include <vector>

#include "base/sequence_checker.h"

namespace kit {

class ViewPanel;

class ViewStack : public wxPanel {
 public:
  struct Entry {
    ViewPanel* view = nullptr;
    wxWeakRef<wxWindow> focus;
  };

  explicit ViewStack(wxWindow* parent);

  void push(ViewPanel* view);
  bool pop();
  void reset(ViewPanel* root);
  ViewPanel* current() const;
  std::vector<ViewPanel*> views() const;
  void focusCurrent();
  void rememberFocus();
  void notifyChanged();
  void show(ViewPanel* view);
  static ViewStack* of(wxWindow* window);

  std::function<void()> onChanged;

 private:
  wxWindow* focusedInTop() const;
  std::vector<Entry> entries;
  // Views are pushed and popped on the GUI thread only.
  TALVORO_SEQUENCE_CHECKER(sequence);
};

class StackPage : public wxPanel {
 public:
  explicit StackPage(wxWindow* parent);

  bool built() const;
  void renderHeader();

  wxPanel* header = nullptr;
  wxButton* back = nullptr;
  wxStaticText* title = nullptr;
  ViewStack* stack = nullptr;
};

}  // namespace kit
