#include "ui/settings/account_actions.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <memory>
#include <utility>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/DeleteAccountRequest.h"
#include "sdk/models/UpdateEmailRequest.h"
#include "ui/settings/account_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace models = sdk::models;

FieldBody::FieldBody(wxWindow* parent, wxString label, wxString description, int maxLength)
    : kit::ViewPanel(parent), label(std::move(label)), description(std::move(description)), maxLength(maxLength) {}

void FieldBody::initUi() {
  wxTextCtrl* box = addTextbox({label, {}, false, false, false, {}, {"field", "main", 0}});
  if (maxLength > 0) box->SetMaxLength(static_cast<unsigned long>(maxLength));
  addDescription({description, box, {"about", "main", 0}});
}

std::string FieldBody::text() const {
  wxString value = field()->GetValue();
  return value.Trim(true).Trim(false).utf8_string();
}

wxTextCtrl* FieldBody::field() const { return textboxes.at("field"); }

namespace accountActions {
namespace {

void say(app::AppContext& ctx, std::string const& text) { ctx.announcer.announce(text, a11y::Priority::interrupt); }

// A check the form refuses: spoken, with the focus back in the field.
void refuse(app::AppContext& ctx, FieldBody* body, std::string const& text, std::function<void(bool)> const& done) {
  say(ctx, text);
  body->field()->SetFocus();
  done(false);
}

void confirmWithPin(wxWindow* parent, app::AppContext& ctx) {
  CancelScope deleting;  // dropped once the form has closed
  FieldBody* body = nullptr;
  kit::FormDialogOptions options;
  options.title = "Delete account";
  options.okLabel = "Delete account";
  options.cancelLabel = "Cancel";
  options.busyLabel = wxString::FromUTF8("Deleting…");
  options.submit = [&ctx, &body, token = deleting.token()](std::function<void(bool)> done) {
    std::string const pin = body->text();
    if (!validPin(pin)) return refuse(ctx, body, "The PIN is 6 digits.", done);
    ctx.api.call(sdk::endpoints::deleteAccount(models::DeleteAccountRequest{pin}), token,
                 [&ctx, done](Result<models::AccountOperationResponse> answer) {
                   if (!answer.ok()) {
                     say(ctx, "Couldn't delete your account: " + answer.error().message);
                     return done(false);
                   }
                   done(true);
                 });
  };
  kit::FormDialog dialog(parent, std::move(options));
  body = new FieldBody(&dialog, "Verification PIN", "A 6-digit PIN has been sent to your email. It expires in 10 minutes.",
                       6);
  dialog.body = body;
  int const result = dialog.run();
  deleting.cancel();
  if (result != wxID_OK || dialog.ownerGone()) return;
  say(ctx, "Your account has been deleted.");
  // The settings dialog holding the page ends before the sign-out reaches the views.
  if (auto* settings = dynamic_cast<wxDialog*>(wxGetTopLevelParent(parent)); settings != nullptr && settings->IsModal())
    settings->EndModal(wxID_CLOSE);
  ctx.auth.signOut();
}

}  // namespace

void changeEmail(wxWindow* parent, app::AppContext& ctx) {
  CancelScope sending;  // dropped once the form has closed
  FieldBody* body = nullptr;
  kit::FormDialogOptions options;
  options.title = "Change email";
  options.okLabel = "Update email";
  options.cancelLabel = "Cancel";
  options.busyLabel = wxString::FromUTF8("Sending…");
  options.submit = [&ctx, &body, token = sending.token()](std::function<void(bool)> done) {
    std::string const address = body->text();
    if (auto refusal = emailRefusal(address, ctx.auth.session().email)) return refuse(ctx, body, *refusal, done);
    ctx.api.call(sdk::endpoints::updateEmail(models::UpdateEmailRequest{address}), token,
                 [&ctx, done](Result<models::AccountOperationResponse> answer) {
                   if (!answer.ok()) {
                     say(ctx, "Couldn't change your email: " + answer.error().message);
                     return done(false);
                   }
                   done(true);
                 });
  };
  kit::FormDialog dialog(parent, std::move(options));
  body = new FieldBody(&dialog, "New email address",
                       "We'll send confirmation links to your current email and the new one. It changes once both "
                       "are confirmed.",
                       0);
  dialog.body = body;
  int const result = dialog.run();
  sending.cancel();
  if (result != wxID_OK || dialog.ownerGone()) return;
  wxMessageBox("Confirmation links have been sent to your current email and the new one. Confirm both to finish the "
               "change.",
               "Change email", wxOK | wxICON_INFORMATION, parent);
}

void deleteAccount(wxWindow* parent, app::AppContext& ctx, CancelToken token) {
  bool const sure = kit::confirm(
      parent, kit::ConfirmOptions{"Delete your account?",
                                  "This can't be undone. Your pondles, comments and account data are deleted. We'll "
                                  "email you a 6-digit PIN to confirm.",
                                  "Send PIN", "Cancel", true});
  if (!sure) return;
  // The token is the page's: a page that went never starts the PIN step.
  ctx.api.call(sdk::endpoints::requestAccountDeletion(), std::move(token),
               [parent, &ctx](Result<models::AccountOperationResponse> answer) {
                 if (!answer.ok()) return say(ctx, "Couldn't send the PIN: " + answer.error().message);
                 confirmWithPin(parent, ctx);
               });
}

}  // namespace accountActions
}  // namespace talvoro::ui
