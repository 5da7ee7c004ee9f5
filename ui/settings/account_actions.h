// The two actions of the Account page's own group: changing the e-mail
// address and deleting the account, each through a small form with one field.
#pragma once

#include <wx/window.h>

#include <string>

#include "base/cancel.h"
#include "kit/view_panel.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// The body of both forms: one text box ("field") with its description ("about").
class FieldBody : public kit::ViewPanel {
 public:
  // `maxLength` 0: no limit.
  FieldBody(wxWindow* parent, wxString label, wxString description, int maxLength);
  void initUi() override;
  // The field's text without white space at either end, as UTF-8.
  std::string text() const;
  wxTextCtrl* field() const;

 private:
  wxString label;
  wxString description;
  int maxLength;
};

namespace accountActions {

// Runs the change-e-mail form over `parent`; returns once it has closed.
void changeEmail(wxWindow* parent, app::AppContext& ctx);
// Asks, then asks the service for a deletion PIN with `token` and returns;
// the PIN form follows in the answer, unless `token` was cancelled by then.
void deleteAccount(wxWindow* parent, app::AppContext& ctx, CancelToken token);

}  // namespace accountActions

}  // namespace talvoro::ui
