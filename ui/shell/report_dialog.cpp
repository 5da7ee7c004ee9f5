/*
 * Lets a signed-in user report a piece of content. The reasons are fetched first, and the form
 * opens only when they have arrived, already narrowed to the kind of content. Submitting checks
 * the chosen row, sends the report and closes the form on success; a refusal or a failed request
 * leaves it open with the reason spoken. The fetch runs under the caller's token, the submission
 * under one that belongs to the form.
 */
#include "ui/shell/report_dialog.h"

#include <memory>
#include <utility>
#include <vector>

#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "kit/list_rows.h"
#include "kit/view_panel.h"
#include "sdk/endpoint_table.h"
#include "sdk/models/ReportReasonsResponse.h"
#include "sdk/models/ReportResponse.h"
#include "ui/shell/report_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

namespace {

using sdk::models::ReportReason;

// Adapts the reasons to the list control; the wording of rows and cells comes from the report
// rules. The row order is that of `items`, which submitReport relies on to turn a selected row
// back into a reason.
class ReasonSource : public kit::ListRows<ReportReason> {
 protected:
  std::string id(ReportReason const& reason) const override { return reason.id; }
  std::string text(ReportReason const& reason) const override { return reasonRowText(reason); }
  std::string cell(ReportReason const& reason, std::size_t column) const override {
    return reasonCellText(reason, column);
  }
};

class ReportBody : public kit::ViewPanel {
 public:
  ReportBody(wxWindow* parent, std::string label) : kit::ViewPanel(parent), label(std::move(label)) {}
  ~ReportBody() override = default;

  // Focus starts on the list, since a reason is required and the details aren't. Until initUi has
  // made the list, the base class decides.
  wxWindow* initialFocus() override { return list != nullptr ? list->window() : kit::ViewPanel::initialFocus(); }

  void initUi() override {
    // The label completes the question: "this pondle" gives "Why are you reporting this pondle?".
    addText({wxString::FromUTF8("Why are you reporting " + label + "?"), {"intro"}});
    list = addList({"Reason", &source, {{"Reason", 220}, {"Description", 320}}, false, kit::ListBackendDefault,
                    {"reason", "main", 1}});
    details = addTextbox({"Additional details (optional)", "", true, false, false, {}, {"details"}});
    details->SetMinSize(wxSize(-1, 80));
    list->window()->SetMinSize(wxSize(-1, 180));
    // GTK's multi-line boxes have no length limit of their own.
    details->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      event.Skip();
      wxString const value = details->GetValue();
      if (value.length() <= kReportDetailsLimit) return;
      long const caret = details->GetInsertionPoint();
      // ChangeValue sends no text event, so this handler doesn't trigger itself as it would with
      // SetValue.
      details->ChangeValue(wxString::FromUTF8(capCharacters(value.utf8_string(), kReportDetailsLimit)));
      // Replacing the text moves the caret, so it is put back where it was, or at the limit if it
      // stood beyond it.
      details->SetInsertionPoint(std::min<long>(caret, static_cast<long>(kReportDetailsLimit)));
    });
  }

  ReasonSource source;
  kit::VirtualList* list = nullptr;
  wxTextCtrl* details = nullptr;

 private:
  std::string label;
};

// Each path answers `done` exactly once: at once with false for a refused input, otherwise when
// the server's answer arrives. The handler keeps no reference to the body, only to the context.
void submitReport(ReportBody& body, app::AppContext& ctx, CancelToken const& token, std::string const& kind,
                  std::string const& id, std::function<void(bool)> done) {
  auto const row = body.list->selectedRow();
  // No selection and a row past the end of the items are refused alike, so the index used below is
  // valid.
  if (!row || *row >= body.source.items.size()) {
    ctx.announcer.announce("Choose a reason", a11y::Priority::interrupt);
    body.list->focus();
    done(false);
    return;
  }
  // The request takes the reason as a number, while the list holds its id as text; an id that
  // yields no number is refused before anything is sent.
  auto const number = reasonNumber(body.source.items[*row].id);
  if (!number) {
    ctx.announcer.announce("That reason can't be sent", a11y::Priority::interrupt);
    done(false);
    return;
  }
  // Capped once more, so the request keeps the limit without depending on the text box's handler.
  std::string const details = capCharacters(body.details->GetValue().utf8_string(), kReportDetailsLimit);
  ctx.api.call(
      reportRequest(kind, id, *number, details), token,
      [&ctx, done = std::move(done)](Result<sdk::models::ReportResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Report not sent: " + answer.error().message, a11y::Priority::interrupt);
          done(false);
          return;
        }
        ctx.announcer.announce("Report sent. Thank you.", a11y::Priority::normal);
        done(true);
      });
}

void runReport(wxWindow* parent, app::AppContext& ctx, std::vector<ReportReason> reasons, std::string const& kind,
               std::string const& id, std::string const& label) {
  CancelScope submitting;  // no answer reaches the form once it has closed
  // Captured by reference and filled in below, since the body needs the dialog as its parent. The
  // reasons must be in the source before run() shows the form.
  ReportBody* body = nullptr;
  kit::FormDialog dialog(parent, {"Report", "Submit report", "Cancel",
                                  [&](std::function<void(bool)> done) {
                                    submitReport(*body, ctx, submitting.token(), kind, id, std::move(done));
                                  },
                                  wxString::FromUTF8("Sending\u2026")});
  body = new ReportBody(&dialog, label);
  body->source.items = std::move(reasons);
  dialog.body = body;
  dialog.run();
}

}  // namespace

void reportContent(wxWindow* parent, app::AppContext& ctx, CancelToken token, std::string const& kind,
                   std::string const& id, std::string const& label) {
  // Checked before the fetch, so a signed-out user hears why at once and no request is made.
  if (ctx.auth.state() != auth::AuthState::signedIn) {
    ctx.announcer.announce("Sign in to report", a11y::Priority::normal);
    return;
  }
  ctx.api.call(
      sdk::endpoints::reportReasons(), std::move(token),
      [parent, alive = kit::lifetimeOf(parent), &ctx, kind, id, label](
          Result<sdk::models::ReportReasonsResponse> answer) {
        if (!answer) {
          ctx.announcer.announce("Couldn't load report reasons: " + answer.error().message,
                                 a11y::Priority::interrupt);
          return;
        }
        // The form needs a living parent window. The check stands after the error branch, so a
        // failed fetch is spoken even if that window has gone.
        if (alive.cancelled()) return;
        runReport(parent, ctx, reasonsFor(answer.value().data, kind), kind, id, label);
      });
}

}  // namespace talvoro::ui
