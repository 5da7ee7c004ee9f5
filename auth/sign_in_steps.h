// What the sign-in dialog says and does for what the user typed; kept out of
// the widgets so it can be checked without a display.
#pragma once

#include <string>
#include <string_view>

#include "base/cancel.h"

namespace talvoro::ui::signin {

// The typed text without white space at either end.
std::string trimmed(std::string_view text);

// One step's outcome: whether to go on, and the status sentence to show.
struct Step {
  bool proceed = false;
  std::string status;
  bool interrupting = false;
};

// For the trimmed address: a refusal, or the busy sentence before sending.
Step sendStep(std::string const& address);
// For the trimmed code: a refusal, or the busy sentence before checking.
Step verifyStep(std::string const& code);
// After a link was sent; `listening` when a callback server runs for it.
std::string linkSentStatus(std::string const& address, bool listening);

// Once the link request answered: where to go on, or why it failed
// (`proceed` tells success).
Step linkAnswer(std::string const& address, Result<Unit> const& answer, bool listening);
// Once the code check answered: why it failed; a success says nothing, as
// the signed-in session closes the dialog.
Step codeAnswer(Result<Unit> const& answer);

inline constexpr char kWelcome[] = "Enter your email address. We'll send you a sign-in link.";
inline constexpr char kLinkFailed[] =
    "The sign-in link didn't work. Send a new link, or type the 6-digit code from the email.";
inline constexpr char kSendFailedPrefix[] = "Couldn't send the link: ";
inline constexpr char kCodeFailedPrefix[] = "That code didn't work: ";

}  // namespace talvoro::ui::signin
