/*
 * Maps typed text and server answers to a Step for the dialog: sendStep and verifyStep judge the
 * input before a request, linkAnswer and codeAnswer its outcome. The functions keep no state.
 */
#include "auth/sign_in_steps.h"

namespace talvoro::ui::signin {
namespace {
// Compares characters directly, as std::isspace depends on the locale and is undefined for
// negative char values, which UTF-8 bytes can be.
bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
}  // namespace

std::string trimmed(std::string_view text) {
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return std::string(text);
}

Step sendStep(std::string const& address) {
  // Only a rough check: "a@" is refused and "a@b" passes, leaving the real verdict to the server.
  if (address.find('@') == std::string::npos || address.size() < 3)
    return {false, "Enter a valid email address", true};
  return {true, "Sending sign-in link\u2026", false};
}

Step verifyStep(std::string const& code) {
  if (code.empty()) return {false, "Type the code from the email first", true};
  return {true, "Checking the code\u2026", false};
}

std::string linkSentStatus(std::string const& address, bool listening) {
  if (listening)
    return "Link sent to " + address + ". Open it in a browser on this computer, or type the 6-digit code from the email.";
  // With no callback server running, the link can't report back here, so only the code is offered.
  return "Link sent to " + address + ". Type the 6-digit code from the email.";
}

Step linkAnswer(std::string const& address, Result<Unit> const& answer, bool listening) {
  if (!answer.ok()) return {false, kSendFailedPrefix + answer.error().message, true};
  return {true, linkSentStatus(address, listening), false};
}

Step codeAnswer(Result<Unit> const& answer) {
  if (!answer.ok()) return {false, kCodeFailedPrefix + answer.error().message, true};
  return {true, "", false};
}

}  // namespace talvoro::ui::signin
