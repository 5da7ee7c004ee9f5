/*
 * Supplies the title and description boxes, the check for a missing title, and the edit dialog
 * built on them. Saving runs through the dialog's callback: the title is checked first, then the
 * session is asked to make the change, and its answer is passed on to the dialog.
 */
#include "ui/hangouts/hangout_form.h"

#include <algorithm>

#include "a11y/announcer.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {
namespace {

constexpr std::size_t kDescriptionLimit = 2000;

std::string trimmed(wxTextCtrl* box) {
  // Trim(true) cuts the right end and Trim(false) the left, so a title of nothing but spaces comes
  // out empty and is refused.
  wxString value = box->GetValue();
  value.Trim(true).Trim(false);
  return value.utf8_string();
}

}  // namespace

HangoutDetailsBody::HangoutDetailsBody(wxWindow* parent, std::string title, std::string description, bool isNew)
    : kit::ViewPanel(parent),
      initialTitle(std::move(title)),
      initialDescription(std::move(description)),
      isNew(isNew) {}

void HangoutDetailsBody::initUi() {
  auto* title = addTextbox({"Title", wxString::FromUTF8(initialTitle), false, false, false, {}, {"title", "main", 0}});
  title->SetMaxLength(120);
  auto* about = addTextbox({"Description (optional)", wxString::FromUTF8(initialDescription), true, false, false, {},
                            {"description", "main", 0}});
  // GTK keeps no length limit on a multi-line box: a longer text is cut back.
  about->Bind(wxEVT_TEXT, [about](wxCommandEvent& event) {
    event.Skip();
    // Text within the limit leaves here, so normal typing never touches the box's value or caret.
    if (about->GetValue().length() <= kDescriptionLimit) return;
    long const caret = about->GetInsertionPoint();
    // ChangeValue sends no text event, where SetValue would call this handler again. The caret is
    // noted beforehand and put back after, held to the end of the shortened text: from 2005 it
    // goes to 2000.
    about->ChangeValue(about->GetValue().Left(kDescriptionLimit));
    about->SetInsertionPoint(std::min<long>(caret, static_cast<long>(kDescriptionLimit)));
  });
  about->SetMinSize(wxSize(-1, 70));
  if (isNew) addText({"Hangouts are currently public for everyone.", {"", "main", 0}});
}

std::string HangoutDetailsBody::hangoutTitle() const { return trimmed(textboxes.at("title")); }
std::string HangoutDetailsBody::hangoutDescription() const { return trimmed(textboxes.at("description")); }

// True means refused, so callers stop on it. The message interrupts other speech.
bool refuseEmptyTitle(HangoutDetailsBody& body, app::AppContext& ctx) {
  if (!body.hangoutTitle().empty()) return false;
  ctx.announcer.announce("A title is required.", a11y::Priority::interrupt);
  body.textboxes.at("title")->SetFocus();
  return true;
}

void editHangout(wxWindow* parent, app::AppContext& ctx) {
  auto& session = ctx.hangout;
  // Checked before any window is made: outside a hangout, or without the right to moderate, the
  // call does nothing.
  if (session.state() == hangout::HangoutSession::State::Idle || !session.roster().isModerator()) return;
  CancelScope saving;
  // The body needs the dialog as its parent, so it is made after the callback that uses it.
  // Capturing the pointer by reference lets the callback see the value set below.
  HangoutDetailsBody* body = nullptr;
  kit::FormDialog dialog(parent, {"Edit hangout", "Save changes", "Cancel",
                                  [&ctx, &body, &saving](std::function<void(bool)> done) {
                                    if (refuseEmptyTitle(*body, ctx)) {
                                      // Each path has to call done, here with false because
                                      // nothing was sent.
                                      done(false);
                                      return;
                                    }
                                    ctx.hangout.edit(body->hangoutTitle(), body->hangoutDescription(), saving.token(),
                                                     [&ctx, done](bool saved) {
                                                       if (saved) ctx.announcer.announce("Hangout updated", a11y::Priority::normal);
                                                       done(saved);
                                                     });
                                  },
                                  "Saving…"});
  body = new HangoutDetailsBody(&dialog, session.hangoutTitle(), session.hangoutDescription(), false);
  dialog.body = body;
  dialog.run();
}

}  // namespace talvoro::ui
