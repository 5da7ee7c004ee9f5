// The dialog and menu layer: a modal form around a view panel with an
// asynchronous submit, a confirmation box, menu items bound to callbacks,
// and the clipboard, text-box and name-list helpers.
#pragma once

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <functional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "kit/rules.h"
#include "kit/view_panel.h"

namespace kit {

struct FormDialogOptions {
  wxString title;
  wxString okLabel;
  wxString cancelLabel;
  std::function<void(std::function<void(bool close)> done)> submit;
  wxString busyLabel;
};

// A modal form over a window that may go while the form runs (a view closed
// by sign-out, say): the form then leaves its owner, ends with wxID_CANCEL
// and is released by whoever made it. Callers check their own weak
// reference before touching the owner after run() returns.
class FormDialog : public wxDialog {
 public:
  FormDialog(wxWindow* parent, FormDialogOptions options);
  ~FormDialog() override;

  int run();
  // The window the form was made over has been destroyed.
  bool ownerGone() const { return gone; }
  void submit();

  ViewPanel* body = nullptr;

  // The OK button, made by run().
  wxButton* okButtonWindow() const { return okButton; }
  bool isBusy() const { return busy; }

 private:
  wxString title;
  wxString okLabel;
  wxString cancelLabel;
  std::function<void(std::function<void(bool)>)> submitFunction;
  wxString busyLabel;
  wxButton* okButton = nullptr;
  bool busy = false;
  void onOwnerDestroyed(wxWindowDestroyEvent& event);

  wxWeakRef<wxWindow> owner;
  bool gone = false;
  // The answer owed to a submit; dropped once the dialog goes.
  talvoro::CancelScope submitting;
};

struct ConfirmOptions {
  wxString title;
  wxString message;
  wxString confirmLabel;
  wxString cancelLabel;
  bool warning = false;
};

// Asks and waits; false for the cancel button, and when `parent` is
// destroyed while the question is open.
bool confirm(wxWindow* parent, ConfirmOptions const& options);

// A single-choice question over a window that may go while it is asked: the
// chosen row, or -1 for Cancel and when `owner` is destroyed meanwhile (the
// question then closes).
int chooseRow(wxWindow* owner, wxString const& message, wxString const& caption, wxArrayString const& rows,
              int selected = 0);

// A token cancelled when the window is destroyed. Answers that will touch a
// window check it: unlike a weak reference it may be copied and released on
// any thread.
talvoro::CancelToken lifetimeOf(wxWindow* window);

wxMenuItem* appendMenuItem(wxMenu& menu, wxString const& label, std::function<void()> action,
                           wxMenu* handler = nullptr);

bool copyText(wxString const& text);

std::string takeText(wxTextCtrl* box);
void restoreText(wxTextCtrl* box, std::string const& text);

}  // namespace kit
