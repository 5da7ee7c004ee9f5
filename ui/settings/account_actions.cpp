#include "ui/settings/account_actions.h"

#include <wx/dialog.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/weakref.h>

#include <memory>
#include <optional>
#include <string>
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
#include "ui/shell/form_refusal.h"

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

// What a form of one field asks and says.
struct FieldForm {
  wxString title;
  wxString okLabel;
  wxString busyLabel;  // on the OK button while the request is out
  wxString label;
  wxString description;
  int maxLength = 0;   // 0: no limit
  std::string failed;  // said before the service's reason when it refuses
};

// Runs the form over `parent` and returns once it has closed: `refusal`
// checks what the field holds (a refusal is spoken, with the focus back in
// the field), `request` makes the call that sends it. True when the service
// took it and `parent` is still there.
template <typename Refusal, typename Request>
bool runFieldForm(wxWindow* parent, app::AppContext& ctx, FieldForm const& form, Refusal const& refusal,
                  Request const& request) {
  CancelScope sending;  // dropped once the form has closed
  FieldBody* body = nullptr;
  kit::FormDialogOptions options;
  options.title = form.title;
  options.okLabel = form.okLabel;
  options.cancelLabel = "Cancel";
  options.busyLabel = form.busyLabel;
  // The form is modal: what the submit refers to outlives it.
  options.submit = [&ctx, &body, &form, &refusal, &request, token = sending.token()](std::function<void(bool)> done) {
    std::string const text = body->text();
    if (auto refused = refusal(text)) return refuseInput(ctx.announcer, body->field(), *refused, done);
    ctx.api.call(request(text), token,
                 [&ctx, failed = form.failed, done](Result<models::AccountOperationResponse> answer) {
                   if (!answer.ok()) {
                     say(ctx, failed + answer.error().message);
                     return done(false);
                   }
                   done(true);
                 });
  };
  kit::FormDialog dialog(parent, std::move(options));
  body = new FieldBody(&dialog, form.label, form.description, form.maxLength);
  dialog.body = body;
  int const result = dialog.run();
  sending.cancel();
  return result == wxID_OK && !dialog.ownerGone();
}

void confirmWithPin(wxWindow* parent, app::AppContext& ctx) {
  FieldForm const form{"Delete account",
                       "Delete account",
                       wxString::FromUTF8("Deleting…"),
                       "Verification PIN",
                       "A 6-digit PIN has been sent to your email. It expires in 10 minutes.",
                       6,
                       "Couldn't delete your account: "};
  auto const refusal = [](std::string const& pin) -> std::optional<std::string> {
    if (!validPin(pin)) return "The PIN is 6 digits.";
    return std::nullopt;
  };
  auto const request = [](std::string const& pin) {
    return sdk::endpoints::deleteAccount(models::DeleteAccountRequest{pin});
  };
  if (!runFieldForm(parent, ctx, form, refusal, request)) return;
  say(ctx, "Your account has been deleted.");
  // The settings dialog holding the page ends before the sign-out reaches the views.
  if (auto* settings = dynamic_cast<wxDialog*>(wxGetTopLevelParent(parent)); settings != nullptr && settings->IsModal())
    settings->EndModal(wxID_CLOSE);
  ctx.auth.signOut();
}

}  // namespace

void changeEmail(wxWindow* parent, app::AppContext& ctx) {
  FieldForm const form{"Change email",
                       "Update email",
                       wxString::FromUTF8("Sending…"),
                       "New email address",
                       "We'll send confirmation links to your current email and the new one. It changes once both "
                       "are confirmed.",
                       0,
                       "Couldn't change your email: "};
  auto const refusal = [&ctx](std::string const& address) {
    return emailRefusal(address, ctx.auth.session().email);
  };
  auto const request = [](std::string const& address) {
    return sdk::endpoints::updateEmail(models::UpdateEmailRequest{address});
  };
  if (!runFieldForm(parent, ctx, form, refusal, request)) return;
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
