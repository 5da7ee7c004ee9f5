// The problem report through the program's reporter to the local service's
// error-tracking server, and the licences dialog over a notices file.
#include <gtest/gtest.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/reporting.h"
#include "app/settings_wiring.h"
#include "kit/view_panel.h"
#include "tests/support/control_events.h"
#include "tests/support/form_answer.h"
#include "tests/support/service_fixture.h"
#include "tools/localservice/report_server.h"
#include "ui/settings/licences.h"
#include "ui/settings/problem_report.h"
#include "ui/settings/settings_services.h"

namespace talvoro::ui {
namespace {

using namespace std::chrono_literals;
using json = nlohmann::json;
using testing::WithForm;
using talvoro::testing::choose;

// The event of an envelope: its last line.
json eventOf(std::string const& body) {
  // Trailing newlines are skipped first, so the line found isn't an empty one. For "a\nb\n" the
  // end is 2 and the newline before it is at 1, which gives "b".
  auto const end = body.find_last_not_of('\n');
  auto const start = body.rfind('\n', end);
  // With a single line rfind gives npos: npos + 1 wraps to 0 and end - npos to end + 1, so the
  // whole line is taken. An empty body leaves an empty string, on which json::parse throws.
  return json::parse(body.substr(start + 1, end - start));
}

class ProblemReportTest : public testing::ServiceTest<localservice::ApiServer> {
 protected:
  ProblemReportTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "Talvoro");
    frame->Show();
    // The program's own wiring fills the settings services, so a report goes through the real
    // reporter; the destructor undoes it.
    app::wireSettings(services.settings, *services.sounds);
  }
  ~ProblemReportTest() override {
    // The reporter stops while the server it was started with still exists: members are destroyed
    // after this body.
    report::stop();
    app::clearSettingsWiring(services.settings);
    // Destroy only queues a frame for deletion; the settle after it gives the event loop time to
    // carry that out before the next test.
    frame->Destroy();
    settle(20ms);
  }

  // Sending goes on after submit returns, so this waits for the form to be idle again. If nothing
  // is being sent the wait ends at once; after 10 seconds it gives up and the caller's checks
  // decide.
  void submit(kit::FormDialog* form) {
    form->submit();
    settleUntil([&] { return !form->isBusy(); }, 10s);
  }

  wxFrame* frame = nullptr;
  localservice::ReportServer server;
};

// report::start isn't called here, and no wxTEST_DIALOG stands ready to answer a form.
TEST_F(ProblemReportTest, WithoutAReporterItSaysSoAndOpensNothing) {
  auto ctx = lend();
  sendReport(frame, ctx);
  EXPECT_EQ(said(), (std::vector<std::string>{"This copy of Talvoro can't send reports."}));
}

TEST_F(ProblemReportTest, RefusesInOrderThenSendsTheAreaAndTheAudioFacts) {
  report::start({server.dsn(), "0.4.10", "local", dir.path().string()});
  auto ctx = lend();
  wxTEST_DIALOG(sendReport(frame, ctx), WithForm([&](kit::FormDialog* form) {
                  auto* body = form->body;
                  EXPECT_FALSE(body->choices.at("who")->IsShown());
                  submit(form);
                  // White space alone counts as no description, so this submit is refused although
                  // the area is chosen by then.
                  body->textboxes.at("what")->ChangeValue(" \n ");
                  choose(body->choices.at("area"), 0);  // not in a hangout: no one to choose
                  EXPECT_FALSE(body->choices.at("who")->IsShown());
                  submit(form);
                  choose(body->choices.at("area"), 2);
                  // The spaces and the newline around the text are cut before sending: the event
                  // carries "It stutters".
                  body->textboxes.at("what")->ChangeValue("  It stutters \n");
                  submit(form);
                  return wxID_OK;
                }));
  EXPECT_EQ(said(), (std::vector<std::string>{"Choose what it's about first.", "Say what happened first.",
                                              "Report sent. Thank you."}));
  // One envelope after three submits shows that the two refusals sent nothing. It is an ASSERT
  // because the next line reads element 0.
  ASSERT_EQ(server.envelopes().size(), 1u);
  auto const event = eventOf(server.envelopes()[0].body);
  // Area 2 reaches the event twice: as "Playing pondles" in the message and as "playback" in the
  // tag.
  EXPECT_EQ(event["message"]["formatted"], "desktop: report (Playing pondles)");
  EXPECT_EQ(event["tags"]["area"], "playback");
  EXPECT_EQ(event["extra"]["description"], "It stutters");
  EXPECT_EQ(event["extra"]["audio"], "microphone system default, stereo, level 100%, output system default");
  EXPECT_FALSE(event.contains("user")) << "signed out: no user";
}

TEST_F(ProblemReportTest, AFailedOrLateAnswerKeepsTheInput) {
  report::start({server.dsn(), "0.4.10", "local", dir.path().string()});
  // The 300 ms run out well before the 3 seconds the server holds its answer, and those fit in the
  // 10 seconds submit waits, so the form's own limit ends the second try.
  services.settings.reportTimeoutMs = 300;
  auto ctx = lend();
  wxTEST_DIALOG(sendReport(frame, ctx), WithForm([&](kit::FormDialog* form) {
                  auto* body = form->body;
                  choose(body->choices.at("area"), 6);
                  body->textboxes.at("what")->ChangeValue("It froze");
                  server.answerWith(500);
                  submit(form);
                  server.answerWith(200);
                  server.delayBy(3s);  // held past the limit
                  submit(form);
                  server.delayBy(0ms);
                  EXPECT_EQ(body->textboxes.at("what")->GetValue(), "It froze");
                  EXPECT_EQ(body->choices.at("area")->GetSelection(), 6);
                  return wxID_CANCEL;
                }));
  std::string const failed = "Couldn't send the report. Check your connection and try again.";
  // A server error and a late answer are told in the same words, once for each try.
  EXPECT_EQ(said(), (std::vector<std::string>{failed, failed}));
}

// Acts on the licences dialog when it would be shown.
class WithLicences : public wxExpectModalBase<wxDialog, WithLicences> {
 public:
  explicit WithLicences(std::function<void(wxDialog*)> act) : act(std::move(act)) {}

 protected:
  // The dialog is built but not put on screen; act works on its controls, and the value returned
  // stands for ShowModal's result.
  int OnInvoked(wxDialog* dialog) const override {
    act(dialog);
    return wxID_CLOSE;
  }

 private:
  std::function<void(wxDialog*)> act;
};

class LicencesTest : public testing::ServiceTest<localservice::ApiServer> {
 protected:
  LicencesTest() {
    frame = new wxFrame(nullptr, wxID_ANY, "Talvoro");
    frame->Show();
    // The notices are looked for in the test's own directory, so each test decides whether there
    // is a file and what it holds.
    services.settings.resourcesDir = dir.path().string();
  }
  ~LicencesTest() override {
    frame->Destroy();
    settle(20ms);
  }
  wxFrame* frame = nullptr;
};

TEST_F(LicencesTest, AMissingFileShowsTheBox) {
  auto ctx = lend();
  // The expectation names the dialog's class, so the licences dialog opening here in place of the
  // message box would fail the test.
  wxTEST_DIALOG(showLicences(frame, ctx), wxExpectModal<wxMessageDialog>(wxID_OK).Describe("the missing-notices box"));
}

TEST_F(LicencesTest, ListsEachLibraryAndShowsTheFirstLicence) {
  std::string const section(72, '=');
  std::string const body(72, '-');
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the dialog reads it. The first entry has CRLF line ends; the second has LF and leaves the two
  // lines under its name empty.
  std::ofstream(dir.path() / "THIRD-PARTY-NOTICES.txt")
      << "These are the libraries.\r\n" << section << "\r\nzlib\r\nZlib\r\nDebian source package zlib, version 1\r\n"
      << body << "\r\nThe zlib licence.\r\n" << section << "\nfmt\n\n\n" << body << "\nMIT text\n";
  std::vector<std::string> rows;
  std::string licence;
  auto ctx = lend();
  wxTEST_DIALOG(showLicences(frame, ctx), WithLicences([&](wxDialog* dialog) {
                  auto* panel = dynamic_cast<kit::ViewPanel*>(dialog->GetChildren().GetFirst()->GetData());
                  // A failed ASSERT leaves only the lambda; rows then stays empty and the count
                  // after the modal run fails as well.
                  ASSERT_NE(panel, nullptr);
                  auto& list = *panel->lists.at("software");
                  // selectRow returns false past the last row, which ends the loop with the last
                  // row selected. Row 0 must be selected again before the first licence can be
                  // read.
                  for (std::size_t i = 0; list.selectRow(i); ++i) rows.push_back(list.selectedId());
                  EXPECT_EQ(panel->textboxes.at("intro")->GetValue(), "These are the libraries.");
                  list.selectRow(0);
                  licence = panel->textboxes.at("licence")->GetValue().utf8_string();
                }));
  EXPECT_EQ(rows.size(), 2u);
  // The carriage returns are gone, and an empty line parts the package line from the licence text.
  EXPECT_EQ(licence, "Debian source package zlib, version 1\n\nThe zlib licence.");
}

}  // namespace
}  // namespace talvoro::ui
