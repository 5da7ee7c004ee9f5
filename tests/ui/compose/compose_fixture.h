// The compose window over the program's services (test stand-ins below them),
// the local service with its upload routes, a fake recorder, a clock the test
// moves and short timer periods.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>

#include <atomic>

#include "tests/support/service_fixture.h"
#include "tests/ui/compose/fake_recording.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/storage_server.h"
#include "tools/localservice/upload_routes.h"
#include "ui/compose/compose_frame.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui::testing {

using namespace std::chrono_literals;

class ComposeTest : public talvoro::testing::ServiceTest<localservice::ApiServer> {
 protected:
  ComposeTest() {
    // Status signals reach the uploader on the GUI thread, as realtime events do.
    routes.onStatus([this](std::string const& id, std::string const& status) {
      services.queue.post([this, id, status] { services.uploader->notifyStatus(id, status); });
    });
  }
  ~ComposeTest() override {
    closeFrame();
    routes.onStatus({});
  }

  ComposeView::Options options(bool fakeTransfers = true) {
    ComposeView::Options o;
    o.makeRecorder = [this] { return std::make_unique<FakeRecorder>(recorder); };
    if (recordingPaths) o.recordingPath = recordingPaths;
    if (fakeTransfers) o.transfers = transfers.parts();
    o.now = [this] { return now.load(); };
    o.tickPeriod = 20ms;
    o.limitsPeriod = 20ms;
    // The base class keeps the path the test's expectation set.
    o.chosenPath = [](wxFileDialog& dialog) { return dialog.wxFileDialogBase::GetPath(); };
    return o;
  }

  ComposeFrame& open(bool fakeTransfers = true) {
    frame = new ComposeFrame(nullptr, context, options(fakeTransfers));
    frameRef = frame;
    frame->Show();
    frame->bringForward();
    settle();
    return *frame;
  }
  void closeFrame() {
    if (frameRef) frameRef->Destroy();
    frame = nullptr;
    settle(20ms);
  }
  ComposeView& view() { return *frame->composeView(); }

  void click(std::string const& name) {
    wxButton* button = view().buttons.at(name);
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }
  void choose(std::string const& name, int index) {
    wxChoice* choice = view().choices.at(name);
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetEventObject(choice);
    event.SetInt(index);
    choice->GetEventHandler()->ProcessEvent(event);
  }
  wxString text(std::string const& name) { return view().textboxes.at(name)->GetValue(); }
  std::vector<std::string> items(std::string const& name) {
    std::vector<std::string> out;
    for (auto const& item : view().choices.at(name)->GetStrings()) out.push_back(item.utf8_string());
    return out;
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (auto const& r : api.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::vector<localservice::RecordedRequest> requestsTo(std::string const& path) const {
    std::vector<localservice::RecordedRequest> out;
    for (auto const& r : api.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  localservice::ApiServer& api = service;
  localservice::StorageServer storage;
  localservice::UploadRoutes routes{api, storage};
  // One worker: requests reach the service in the order the view sent them.
  Executor serial{services.queue.poster(), 1};
  api::ApiClient serialApi{serial, *services.auth, api::ApiConfig{api.url(), "key", "desktop/0.4.10 (linux)"}};
  app::AppContext context = lend(&serialApi);
  FakeRecorderState recorder;
  // Stands in for the recording folder when set.
  std::function<Result<std::filesystem::path>(std::string const&)> recordingPaths;
  FakeTransfers transfers;
  std::atomic<std::int64_t> now{1'700'000'000};
  ComposeFrame* frame = nullptr;
  wxWeakRef<wxWindow> frameRef;
};

}  // namespace talvoro::ui::testing
