// The modal dialog in which the user signs in, by an e-mailed link or the
// six-digit code from the same e-mail. It closes by itself once signed in.
#pragma once

#include <wx/dialog.h>

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "base/cancel.h"
#include "base/signal.h"
#include "kit/view_panel.h"

namespace talvoro::ui {

class SignInDialog : public wxDialog {
 public:
  class Body : public kit::ViewPanel {
   public:
    Body(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer);
    ~Body() override;

    void initUi() override;
    void send();
    void verify();
    void setStatus(wxString text, a11y::Priority priority);
    // Answers still owed to this body from here on reach nothing.
    void dropPendingAnswers();

   private:
    auth::AuthManager& auth;
    a11y::Announcer& announcer;
    // Every request's answer carries its token; cancelled when the dialog
    // closes or the body goes.
    CancelScope answers;
  };

  SignInDialog(wxWindow* parent, auth::AuthManager& auth, a11y::Announcer& announcer);

  Body* body() const { return bodyPanel; }

 private:
  Body* bodyPanel = nullptr;
  bool welcomed = false;
  Connection stateConnection;
  Connection linkFailedConnection;
};

}  // namespace talvoro::ui
