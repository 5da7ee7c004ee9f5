/*
 * Runs the sign-in form, in which the user asks for a link by e-mail or enters a code. Body checks
 * each entry with the signin step functions, passes it to the AuthManager and puts the outcome in
 * the status box, which is also spoken. A successful answer does not close the dialog: that
 * happens when stateChanged reports signedIn, whichever way the sign-in was completed. Answers
 * hold a token from `answers`, so those arriving after the dialog has finished are ignored.
 */
#include "ui/sign_in/sign_in_dialog.h"

#include <wx/button.h>
#include <wx/sizer.h>

#include "auth/sign_in_steps.h"
#include "kit/platform_helpers.h"
#include "kit/utf8.h"

namespace talvoro::ui {
namespace {

std::string toUtf8(wxString const& text) {
  auto const buffer = text.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

a11y::Priority priorityOf(bool interrupting) {
  return interrupting ? a11y::Priority::interrupt : a11y::Priority::normal;
}

}  // namespace

// Both references are kept for the body's whole life, so the manager and the announcer must
// outlive it.
SignInDialog::Body::Body(wxWindow* parent, auth::AuthManager& auth_, a11y::Announcer& announcer_)
    : kit::ViewPanel(parent), auth(auth_), announcer(announcer_) {}

SignInDialog::Body::~Body() = default;

void SignInDialog::Body::dropPendingAnswers() { answers.renew(); }

// The placement names are the keys by which the other methods find the boxes in `textboxes`; a
// name changed here must change there too.
void SignInDialog::Body::initUi() {
  kit::TextboxOptions email;
  email.label = "Email address";
  email.onEnter = [this] { send(); };
  email.placement.name = "email";
  addTextbox(email);

  kit::ButtonOptions sendButton;
  sendButton.label = "Send sign-in link";
  sendButton.onClick = [this] { send(); };
  sendButton.isDefault = true;
  sendButton.keyboardFocus = true;
  sendButton.placement.name = "send";
  addButton(sendButton);

  kit::TextboxOptions code;
  code.label = "Code from the email";
  code.onEnter = [this] { verify(); };
  code.placement.name = "code";
  addTextbox(code);

  kit::ButtonOptions verifyButton;
  verifyButton.label = "Sign in with code";
  verifyButton.onClick = [this] { verify(); };
  verifyButton.keyboardFocus = true;
  verifyButton.placement.name = "verify";
  addButton(verifyButton);

  kit::TextboxOptions status;
  status.label = "Status";
  status.value = kit::fromUtf8(signin::kWelcome);
  status.readOnly = true;
  status.placement.name = "status";
  addTextbox(status);
}

void SignInDialog::Body::setStatus(wxString text, a11y::Priority priority) {
  // ChangeValue, unlike SetValue, sends no text event.
  textboxes.at("status")->ChangeValue(text);
  announcer.announce(toUtf8(text), priority);
}

void SignInDialog::Body::send() {
  std::string const address = signin::trimmed(toUtf8(textboxes.at("email")->GetValue()));
  auto const step = signin::sendStep(address);
  // The step's status is shown and spoken whether or not the address is accepted; a refused one
  // also moves the focus back to its box.
  setStatus(kit::fromUtf8(step.status), priorityOf(step.interrupting));
  if (!step.proceed) {
    textboxes.at("email")->SetFocus();
    return;
  }
  auth.sendMagicLink(address, [this, live = answers.token(), address](Result<Unit> result) {
    // Must come before any use of `this`, because the answer can arrive after the body is gone.
    if (live.cancelled()) return;
    // Asked when the answer arrives, not when the request is sent, so the sentence fits the
    // listener's state at that moment.
    bool const listening = auth.listener() != nullptr;
    auto const said = signin::linkAnswer(address, result, listening);
    setStatus(kit::fromUtf8(said.status), priorityOf(said.interrupting));
  });
}

void SignInDialog::Body::verify() {
  std::string const code = signin::trimmed(toUtf8(textboxes.at("code")->GetValue()));
  auto const step = signin::verifyStep(code);
  setStatus(kit::fromUtf8(step.status), priorityOf(step.interrupting));
  if (!step.proceed) {
    textboxes.at("code")->SetFocus();
    return;
  }
  auth.verifyCode(code, [this, live = answers.token()](Result<Unit> result) {
    if (live.cancelled()) return;
    auto const said = signin::codeAnswer(result);
    // An empty status means there is nothing to say, and the box keeps its text.
    if (!said.status.empty()) setStatus(kit::fromUtf8(said.status), priorityOf(said.interrupting));
  });
}

SignInDialog::SignInDialog(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer)
    : wxDialog(parent, wxID_ANY, "Sign in to Talvoro", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  // A dialog of the main window to a screen reader too, not a frame.
  kit::exposeAsDialog(this);
  bodyPanel = new Body(this, auth, announcer);
  // The controls have to exist before the sizer measures them and before the e-mail box is looked
  // up for the focus.
  bodyPanel->build();

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(bodyPanel, 1, wxEXPAND | wxALL, 8);
  sizer->Add(CreateStdDialogButtonSizer(wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
  SetSizerAndFit(sizer);
  SetMinSize(wxSize(480, -1));
  Fit();
  CentreOnParent();

  bodyPanel->textboxes.at("email")->SetFocus();

  // The status box's first sentence is spoken as every later one is, once,
  // when the dialog first comes up.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // The event also comes when the dialog is hidden, and again on later showings; neither repeats
    // the welcome.
    if (!event.IsShown() || welcomed) return;
    welcomed = true;
    bodyPanel->setStatus(kit::fromUtf8(signin::kWelcome), a11y::Priority::normal);
  });

  // However the sign-in was finished, the dialog's work is done.
  stateConnection = auth.stateChanged.connect([this](auth::AuthState state) {
    if (state != auth::AuthState::signedIn) return;
    bodyPanel->dropPendingAnswers();
    // EndModal is valid only while ShowModal is running, and the state can change outside it.
    if (IsModal()) EndModal(wxID_OK);
  });
  linkFailedConnection = auth.linkFailed.connect(
      [this] { bodyPanel->setStatus(kit::fromUtf8(signin::kLinkFailed), a11y::Priority::interrupt); });

  // The Cancel button; Escape and the close box arrive here too.
  Bind(
      wxEVT_BUTTON,
      [this, &auth](wxCommandEvent& event) {
        // Dropped before the cancel, so an answer caused by cancelSignIn is not spoken from a
        // closing dialog.
        bodyPanel->dropPendingAnswers();
        auth.cancelSignIn();
        // Lets wxDialog's own handling of the Cancel button go on and close the dialog.
        event.Skip();
      },
      wxID_CANCEL);
}

}  // namespace talvoro::ui
