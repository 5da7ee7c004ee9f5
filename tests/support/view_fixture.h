// The fixture of the views' GUI tests: the whole local service in process
// on free ports, the program's services talking to it (API, auth,
// realtime), signed in by e-mailed code, a shown frame holding one view
// stack and the focus requests the program made (the rest comes from
// ServiceTest).
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "kit/screen.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/support/service_fixture.h"
#include "tools/localservice/local_service.h"

namespace talvoro::testing {

using namespace std::chrono_literals;

class ViewTest : public ServiceTest<localservice::LocalService> {
 protected:
  ViewTest() : ViewTest(localservice::LocalService::Options{}) {}
  // People mode gives the demo data a new user meets.
  explicit ViewTest(localservice::LocalService::Options options) : ServiceTest(std::move(options)) {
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

  bool pumpUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 5s) {
    return settleUntil(done, limit);
  }

  // Builds the view and pushes it on the frame's stack.
  template <typename View>
  View* push(View* view) {
    view->build();
    stack->push(view);
    frame->Layout();
    return view;
  }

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

  app::AppContext context = lend();
  wxFrame* frame = nullptr;
  kit::ViewStack* stack = nullptr;
  std::vector<wxWindow*> focusRequests;
  std::string userId;
};

}  // namespace talvoro::testing
