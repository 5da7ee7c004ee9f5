/*
 * Runs modal forms and questions that must survive their owner window being destroyed while they
 * are open, plus small helpers for menus, the clipboard and text boxes. Each dialog watches the
 * owner's destroy event, ends its modal loop when that comes, and then reports a cancel whatever
 * the answer was. A FormDialog goes through run, which lays it out and shows it, and submit, which
 * closes it at once or waits for the submit function's answer.
 */
#include "kit/form_dialog.h"

#include <wx/choicdlg.h>
#include <wx/clipbrd.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/weakref.h>

#include "kit/platform_helpers.h"

namespace kit {

// The base class is built before the members, so the dialog reads options.title before it is moved
// away.
FormDialog::FormDialog(wxWindow* parent, FormDialogOptions options)
    : wxDialog(parent, wxID_ANY, options.title, wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      title(std::move(options.title)),
      okLabel(std::move(options.okLabel)),
      cancelLabel(std::move(options.cancelLabel)),
      submitFunction(std::move(options.submit)),
      busyLabel(std::move(options.busyLabel)) {
  exposeAsDialog(this);
  if (parent != nullptr) {
    owner = parent;
    parent->Bind(wxEVT_DESTROY, &FormDialog::onOwnerDestroyed, this);
  }
}

FormDialog::~FormDialog() {
  if (wxWindow* window = owner.get()) window->Unbind(wxEVT_DESTROY, &FormDialog::onOwnerDestroyed, this);
}

void FormDialog::onOwnerDestroyed(wxWindowDestroyEvent& event) {
  event.Skip();
  wxWindow* window = owner.get();
  // Destroy events of child windows travel up to the owner too; only the owner's own may end the
  // form.
  if (window == nullptr || event.GetEventObject() != window) return;
  // The owner is about to delete its children: leave it first, so that the
  // form is not deleted under its own modal loop.
  gone = true;
  window->Unbind(wxEVT_DESTROY, &FormDialog::onOwnerDestroyed, this);
  window->RemoveChild(this);
  owner = nullptr;
  if (IsModal()) EndModal(wxID_CANCEL);
}

int FormDialog::run() {
  if (gone) return wxID_CANCEL;
  // Held weakly, since the window that had the focus may be destroyed while the form is open.
  wxWeakRef<wxWindow> focusBefore(wxWindow::FindFocus());
  body->build();

  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(body, 1, wxEXPAND | wxALL, 8);

  // The default button comes first, on screen and for Tab, then Cancel: a
  // row of our own, since the toolkit's standard row puts Cancel first on GTK.
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  okButton = new wxButton(this, wxID_OK, okLabel);
  okButton->SetDefault();
  buttons->Add(okButton, 0, wxALL, 4);
  if (!cancelLabel.empty()) {
    buttons->Add(new wxButton(this, wxID_CANCEL, cancelLabel), 0, wxALL, 4);
  } else {
    // Without a Cancel button, Escape and the title bar's close button act as a click on OK, and
    // so go through submit as well.
    SetEscapeId(wxID_OK);
  }
  top->Add(buttons, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 4);

  SetSizerAndFit(top);
  SetMinSize(wxSize(460, -1));
  Fit();

  // The handler does not skip the event, so the toolkit does not close the dialog on OK by itself;
  // submit decides when.
  okButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { submit(); });
  Centre(wxBOTH);
  if (wxWindow* first = body->initialFocus()) first->SetFocus();

  int const result = ShowModal();
  if (gone) return wxID_CANCEL;
  if (wxWindow* before = focusBefore.get()) before->SetFocus();
  return result;
}

void FormDialog::submit() {
  if (busy) return;
  if (!submitFunction) {
    EndModal(wxID_OK);
    return;
  }
  busy = true;
  wxString const kept = okButton != nullptr ? okButton->GetLabel() : okLabel;
  if (okButton != nullptr) okButton->SetLabel(busyLabel);
  // The answer may come after submit has returned. A cancelled token stops it before it touches
  // the form; otherwise the label comes back, and with close false the form stays open for another
  // try.
  submitFunction([this, live = submitting.token(), kept](bool close) {
    if (live.cancelled()) return;
    busy = false;
    if (okButton != nullptr) okButton->SetLabel(kept);
    // The user may have cancelled while the answer was pending, and EndModal is only valid in a
    // running modal loop.
    if (close && IsModal()) EndModal(wxID_OK);
  });
}

bool confirm(wxWindow* parent, ConfirmOptions const& options) {
  long style = wxOK | wxCANCEL | wxCANCEL_DEFAULT | (options.warning ? wxICON_WARNING : wxICON_QUESTION);
  nameMessageBoxesByTitle();
  wxMessageDialog dialog(parent, options.message, options.title, style);
  dialog.SetOKCancelLabels(options.confirmLabel, options.cancelLabel);
  wxWeakRef<wxWindow> watched(parent);
  bool gone = false;
  auto const watch = [&](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != watched.get()) return;
    gone = true;
    cancelNativeDialog(dialog);
  };
  // Unbind knows a functor by its address, so the same named object goes to both calls. It
  // captures locals by reference and must be unbound before they go.
  if (parent != nullptr) parent->Bind(wxEVT_DESTROY, watch);
  int const answer = dialog.ShowModal();
  if (wxWindow* window = watched.get()) window->Unbind(wxEVT_DESTROY, watch);
  return !gone && answer == wxID_OK;
}

// Returns the chosen row's index, or -1 when the user cancels, the owner goes or no valid row is
// selected. A starting row outside the list, such as 3 of 3 rows, is ignored.
int chooseRow(wxWindow* owner, wxString const& message, wxString const& caption, wxArrayString const& rows,
              int selected) {
  wxSingleChoiceDialog dialog(owner, message, caption, rows);
  // A screen reader finds a dialog, and its list named by the question above it.
  exposeAsDialog(&dialog);
  for (wxWindow* child : dialog.GetChildren()) {
    if (auto* list = dynamic_cast<wxListBox*>(child)) setAccessibleValue(list, message, {});
  }
  if (selected >= 0 && selected < static_cast<int>(rows.size())) dialog.SetSelection(selected);
  wxWeakRef<wxWindow> watched(owner);
  bool gone = false;
  auto const watch = [&](wxWindowDestroyEvent& event) {
    event.Skip();
    wxWindow* window = watched.get();
    if (window == nullptr || event.GetEventObject() != window) return;
    gone = true;
    // A parent deletes its children as it goes: the dialog lives on this
    // stack frame and must leave first.
    if (dialog.GetParent() == window) window->RemoveChild(&dialog);
    if (dialog.IsModal()) dialog.EndModal(wxID_CANCEL);
  };
  if (owner != nullptr) owner->Bind(wxEVT_DESTROY, watch);
  int const answer = dialog.ShowModal();
  if (wxWindow* window = watched.get()) window->Unbind(wxEVT_DESTROY, watch);
  if (gone || answer != wxID_OK) return -1;
  int const chosen = dialog.GetSelection();
  return chosen >= 0 && chosen < static_cast<int>(rows.size()) ? chosen : -1;
}

// Gives a token that is cancelled when the window is destroyed, or from the start for a null
// window. The handler cancels its own copy, which relies on copies sharing one state.
talvoro::CancelToken lifetimeOf(wxWindow* window) {
  talvoro::CancelToken alive;
  if (window == nullptr) {
    alive.cancel();
    return alive;
  }
  window->Bind(wxEVT_DESTROY, [window, alive](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() == window) alive.cancel();
  });
  return alive;
}

// The binding covers only this item's new id, so many actions can share one menu. An empty action
// leaves an item that does nothing.
wxMenuItem* appendMenuItem(wxMenu& menu, wxString const& label, std::function<void()> action, wxMenu* handler) {
  wxMenuItem* item = menu.Append(wxID_ANY, label, wxString(), wxITEM_NORMAL);
  wxMenu* target = handler != nullptr ? handler : &menu;
  target->Bind(
      wxEVT_MENU, [callback = std::move(action)](wxCommandEvent&) {
        if (callback) callback();
      },
      item->GetId());
  return item;
}

bool copyText(wxString const& text) {
  wxClipboardLocker locker;
  if (!locker) return false;
  // The clipboard takes ownership of the data object, so it is not deleted here.
  wxTheClipboard->SetData(new wxTextDataObject(text));
  return true;
}

std::string takeText(wxTextCtrl* box) {
  wxString value = box->GetValue();
  value.Trim(true).Trim(false);
  std::string const text = value.utf8_string();
  // A box holding only spaces yields an empty string and keeps its content. ChangeValue clears
  // without sending a text event.
  if (!text.empty()) box->ChangeValue(wxString());
  return text;
}

void restoreText(wxTextCtrl* box, std::string const& text) {
  wxString const restored = wxString::FromUTF8(text);
  if (box->GetLastPosition() < 1) {
    box->ChangeValue(restored);
    box->SetInsertionPointEnd();
    return;
  }
  // Length and caret are read before ChangeValue replaces the text. Restoring "hi" before "you" in
  // a multi-line box gives "hi", a line break and "you", so the length passed on goes from 3 to 6.
  long const lastBefore = box->GetLastPosition();
  long const caret = box->GetInsertionPoint();
  wxString const separator = box->HasFlag(wxTE_MULTILINE) ? "\n" : " ";
  box->ChangeValue(restored + separator + box->GetValue());
  box->SetInsertionPoint(restoredCaret(caret, lastBefore, box->GetLastPosition()));
}

}  // namespace kit
