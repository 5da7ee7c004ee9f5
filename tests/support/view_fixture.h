// The fixture of the views' GUI tests: the local service in process on free
// ports, the program's services talking to it (API, auth, realtime), signed
// in by e-mailed code, a recording announcer, a shown frame holding one view
// stack, the focus requests the program made, and pumping helpers that run
// the toolkit's events and the services' answers.
#pragma once

#include <gtest/gtest.h>
#include <wx/fileconf.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "kit/screen.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/local_service.h"
#include "ui/avatars.h"

namespace talvoro::testing {

using namespace std::chrono_literals;

class ViewTest : public ::testing::Test {
 protected:
  ViewTest() : ViewTest(localservice::LocalService::Options{}) {}
  // People mode gives the demo data a new user meets.
  explicit ViewTest(localservice::LocalService::Options options) : service(std::move(options)) {
    config = new wxFileConfig("talvoro", "", wxString((dir / "prefs.ini").string()), "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    kit::watchFocus([this](wxWindow* window) { focusRequests.push_back(window); });
    frame = new wxFrame(nullptr, wxID_ANY, "Views");
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    stack = new kit::ViewStack(frame);
    frame->GetSizer()->Add(stack, 1, wxEXPAND);
    frame->SetSize(800, 600);
    frame->Show();
    context.stack = stack;
    settle(20ms);
  }

  ~ViewTest() override {
    kit::watchFocus({});
    context.stack = nullptr;
    frame->Destroy();
    settle(20ms);
    delete wxConfigBase::Set(nullptr);
  }

  // Signs in by the code the auth stand-in "e-mailed"; returns the user's id.
  std::string signIn(std::string const& email = "ann@example.org") {
    bool sent = false;
    services.auth->sendMagicLink(email, [&](Result<Unit> r) { sent = true; EXPECT_TRUE(r.ok()); });
    pumpUntil([&] { return sent; });
    auto const link = service.auth.lastLink();
    EXPECT_TRUE(link.has_value());
    if (!link) return {};
    bool verified = false;
    services.auth->verifyCode(link->emailCode, [&](Result<Unit> r) { verified = true; EXPECT_TRUE(r.ok()); });
    pumpUntil([&] { return verified; });
    userId = services.auth->session().userId;
    return userId;
  }

  void signOut() {
    services.auth->signOut();
    settle(20ms);
  }

  // Waits until the realtime connection is up, so published events arrive.
  bool realtimeUp(std::chrono::milliseconds limit = 5s) {
    bool up = false;
    auto connection = services.realtime->stateChanged.connect(
        [&](realtime::ConnectionState state) { up = up || state == realtime::ConnectionState::connected; });
    pumpUntil([&] { return up; }, limit);
    settle(100ms);  // the server subscribes the user's own channel as it connects
    return up;
  }

  // Sends an event on the signed-in user's own realtime channel.
  void publish(nlohmann::json const& event) { service.world().publish(userId, event); }

  // Runs the toolkit's events and the services' answers for a while.
  void settle(std::chrono::milliseconds span = 60ms) {
    auto const until = std::chrono::steady_clock::now() + span;
    do {
      services.queue.drain();
      kit::testing::pump(5ms);
    } while (std::chrono::steady_clock::now() < until);
  }

  bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 5s) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      settle(5ms);
    }
    return done();
  }

  // Builds the view and pushes it on the frame's stack.
  template <typename View>
  View* push(View* view) {
    view->build();
    stack->push(view);
    frame->Layout();
    return view;
  }

  std::vector<std::string> said() const {
    std::vector<std::string> texts;
    for (auto const& [text, priority] : services.announcer.spoken) texts.push_back(text);
    return texts;
  }
  bool saidText(std::string const& text) const {
    auto const all = said();
    return std::find(all.begin(), all.end(), text) != all.end();
  }
  void quiet() { services.announcer.spoken.clear(); }

  // The API requests with this method and target (path and query as sent).
  std::size_t requestsTo(std::string const& method, std::string const& target) const {
    auto const all = service.api.requests();
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](auto const& r) { return r.method == method && r.target == target; }));
  }
  std::size_t requestsOnPath(std::string const& method, std::string const& path) const {
    auto const all = service.api.requests();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](auto const& r) { return r.method == method && r.path == path; }));
  }

  TempDir dir;
  wxFileConfig* config = nullptr;
  localservice::LocalService service;
  AppServices services{AppServices::Endpoints{service.api.url(), service.auth.url(), service.realtime.url()}};
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
  app::AppContext context{services.announcer, *services.auth,   *services.api,     *services.playback,
                          *services.uploader, *services.realtime, *services.hangout, *services.sounds,
                          services.executor,  nullptr,             avatars,           nullptr,
                          nullptr,            {},                  [] {},             {},
                          {}};
  wxFrame* frame = nullptr;
  kit::ViewStack* stack = nullptr;
  std::vector<wxWindow*> focusRequests;
  std::string userId;
};

}  // namespace talvoro::testing
