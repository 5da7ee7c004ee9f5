/*
 * Asks the user what went wrong in a modal form, sends the answers on a worker and announces how
 * it went. On Send the form's callback takes SendReportBody::input, lets reportRefusal stop an
 * incomplete answer, and joins the rest with factsFor in buildReport. The finished report then
 * goes to the executor, whose second function announces the result and answers the form through
 * `done`.
 */
#include "ui/settings/problem_report.h"

#include "a11y/announcer.h"
#include "auth/auth_manager.h"
#include "base/executor.h"
#include "hangout/hangout_session.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "ui/settings/problem_report_rules.h"
#include "ui/settings/settings_services.h"
#include "ui/shell/app_context.h"
#include "ui/shell/preferences.h"

namespace talvoro::ui {
namespace {

// Turns the toolkit's "nothing selected" value into none, so the rules code needs to know nothing
// of wxNOT_FOUND.
std::optional<int> chosen(wxChoice* choice) {
  int const item = choice->GetSelection();
  return item == wxNOT_FOUND ? std::nullopt : std::optional<int>(item);
}

class SendReportBody : public kit::ViewPanel {
 public:
  SendReportBody(wxWindow* parent, std::vector<ReportPerson> people)
      : kit::ViewPanel(parent), people(std::move(people)) {}

  void initUi() override {
    std::vector<wxString> areas;
    // Keeps the order of kAreas, because the item chosen is later used as an index into that
    // array.
    for (auto const& area : kAreas) areas.emplace_back(area.label);
    auto* area = addChoice({"What's it about?", areas, wxNOT_FOUND,
                            [this](int) {
                              // Showing or hiding the second choice changes the space the form
                              // needs, so the panel is laid out again and the dialog refitted
                              // around it.
                              showWho();
                              Layout();
                              if (auto* top = wxGetTopLevelParent(this)) top->Fit();
                            },
                            {"area", "main", 0}});
    // Starts with no area chosen, so that reportRefusal makes the user pick one.
    area->SetSelection(wxNOT_FOUND);
    std::vector<wxString> who;
    // The people must come first and in order, as whoText reads the item as an index into the same
    // list. With two people, items 0 and 1 are names, 2 is "Everyone" and 3 is "Something else".
    for (auto const& person : people) who.push_back(wxString::FromUTF8(person.name));
    who.emplace_back("Everyone");
    who.emplace_back("Something else");
    addChoice({"Who couldn't you hear?", who, wxNOT_FOUND, {}, {"who", "main", 0}})->SetSelection(wxNOT_FOUND);
    auto* what = addTextbox({"What happened?", "", true, false, false, {}, {"what", "main", 1}});
    what->SetMinSize(wxSize(360, 120));
    addDescription({kReportAbout, nullptr, {"about", "main", 0}});
    kit::setAccessibleDescription(what, kReportAbout);
    // No area is chosen yet, so this hides the "who" choice until an area that asks for it is
    // picked.
    showWho();
  }

  void showWho() {
    bool const shown = showsWho(chosen(choices.at("area")), people.size());
    choices.at("who")->Show(shown);
    if (auto const label = labels.find("who"); label != labels.end()) label->second->Show(shown);
  }

  // A hidden "who" choice keeps its selection when the user changes the area, so whether it is
  // shown goes along with it; the rules ignore the answer when it is not.
  ReportInput input() const {
    auto* who = choices.at("who");
    return {chosen(choices.at("area")), who->IsShown(), chosen(who), textboxes.at("what")->GetValue().utf8_string()};
  }

  std::vector<ReportPerson> people;
};

std::vector<ReportPerson> peopleOf(hangout::HangoutSession const& hangout) {
  std::vector<ReportPerson> people;
  // Outside a hangout the list is empty, and showsWho then keeps the "who" choice hidden for any
  // area.
  if (hangout.state() == hangout::HangoutSession::State::Idle) return people;
  for (auto const& person : hangout.people()) {
    if (!person.you) people.push_back({person.identity, person.name});
  }
  return people;
}

// Collects all the facts whatever the area; buildReport picks those that belong in the report.
// That includes the user id and address, which it leaves out unless `signedIn` is set.
ReportFacts factsFor(app::AppContext& ctx, std::vector<ReportPerson> people) {
  ReportFacts facts;
  facts.people = std::move(people);
  auto const& services = ctx.settings;
  if (services.hangoutFacts) facts.hangout = services.hangoutFacts(ctx);
  facts.recording = loadRecordingOptions();
  facts.output = loadOutputDevice();
  facts.signedIn = ctx.auth.state() == auth::AuthState::signedIn;
  facts.userId = ctx.auth.session().userId;
  facts.userEmail = ctx.auth.session().email;
  return facts;
}

}  // namespace

void sendReport(wxWindow* parent, app::AppContext& ctx) {
  auto const& services = ctx.settings;
  // Both functions are tested before use, as calling an empty std::function throws.
  if (!services.reportsAvailable || !services.reportsAvailable() || !services.sendReport) {
    ctx.announcer.announce(kReportsOff, a11y::Priority::interrupt);
    return;
  }
  // This and `body` are declared before the dialog so that they outlive it: its callback holds
  // references to both.
  CancelScope sending;
  SendReportBody* body = nullptr;
  kit::FormDialog dialog(
      parent, {"Send a report", "Send", "Cancel",
               [&ctx, &body, &sending](std::function<void(bool)> done) {
                 // `body` is captured by reference because it is still null when the callback is
                 // made; it is set before dialog.run().
                 auto const input = body->input();
                 if (auto const refusal = reportRefusal(input)) {
                   ctx.announcer.announce(refusal->text, a11y::Priority::interrupt);
                   // The text box and the choices are kept in separate maps, so the refused
                   // control's name decides which one to look in.
                   if (refusal->control == "what") {
                     body->textboxes.at("what")->SetFocus();
                   } else {
                     body->choices.at(refusal->control)->SetFocus();
                   }
                   return done(false);
                 }
                 auto report = buildReport(input, factsFor(ctx, body->people));
                 // The function and the limit are copied here so that the worker's function
                 // doesn't touch the context.
                 auto send = ctx.settings.sendReport;
                 auto const limit = ctx.settings.reportTimeoutMs;
                 ctx.executor.run(
                     sending.token(),
                     [send, report = std::move(report), limit]() -> Result<bool> { return send(report, limit); },
                     [&ctx, done](Result<bool> sent) {
                       // An error and a plain false from the sender are treated alike: the failure
                       // is announced and the form gets done(false).
                       if (sent && sent.value()) {
                         ctx.announcer.announce(kReportSent, a11y::Priority::normal);
                         return done(true);
                       }
                       ctx.announcer.announce(kReportFailed, a11y::Priority::interrupt);
                       done(false);
                     });
               },
               wxString::FromUTF8("Sending\u2026")});
  body = new SendReportBody(&dialog, peopleOf(ctx.hangout));
  dialog.body = body;
  dialog.run();
}

}  // namespace talvoro::ui
