// The main window over the program's real services (test stand-ins below
// them), the local service for the API, and short timer periods.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include <algorithm>

#include "app/main_frame.h"
#include "app/window/menu_table.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/support/service_fixture.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_window.h"
#include "ui/player/player_bar.h"
#include "ui/shell/app_context.h"
#include "ui/shell/view_directory.h"

namespace talvoro::app::testing {

using namespace std::chrono_literals;

// A compose window that answers the close question as told.
class FakeCompose : public ComposeWindow {
 public:
  explicit FakeCompose(wxWindow* parent) : frame(new wxFrame(parent, wxID_ANY, "Compose")) {}
  wxWindow* window() override { return frame; }
  void postInBubble(std::string const& id) override { bubble = id; }
  void bringForward() override { ++forwarded; }
  void discardAndClose() override {
    discarded = true;
    frame->Destroy();
  }
  bool askToClose() override {
    if (!agree) return false;
    frame->Destroy();
    return true;
  }
  wxFrame* frame;
  std::string bubble;
  int forwarded = 0;
  bool discarded = false;
  bool agree = true;
};

class MainFrameTest : public talvoro::testing::ServiceTest<localservice::ApiServer> {
 protected:
  static constexpr auto kNoticeWindow = 150ms;

  MainFrameTest() {
    views() = ViewDirectory{};
  }
  ~MainFrameTest() override {
    close();
    views() = ViewDirectory{};
  }

  MainFrameOptions options() {
    MainFrameOptions o;
    o.counts = 40ms;
    o.hangoutCounts = 120ms;
    o.startupNotice = 30ms;
    o.noticeWindow = kNoticeWindow;
    o.notify = [this](std::string const& text) { notices.push_back(text); };
    o.confirm = [this](kit::ConfirmOptions const& question) {
      questions.push_back(question.title.utf8_string());
      return answer;
    };
    o.isActive = [this] { return activeWindow; };
    return o;
  }

  // Shown, and with the rest of start-up finished unless told otherwise.
  MainFrame& open(bool finishStartUp = true) {
    frame = new MainFrame(context, options());
    frame->Show();
    if (finishStartUp) frame->finishStartUp();
    settle();
    return *frame;
  }
  void close() {
    if (frame == nullptr) return;
    frame->closing().quitting = true;
    frame->Destroy();
    frame = nullptr;
    settle(20ms);
  }

  // Moves the window's clock on: the timers due within `span` run now, in order.
  void advance(std::chrono::milliseconds span) { services.time.advance(span); }

  void command(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
  }
  // Whether the item is enabled as its update handler tells it now.
  bool enabled(int id) {
    wxUpdateUIEvent update(id);
    update.SetEventObject(frame);
    if (frame->ProcessWindowEvent(update) && update.GetSetEnabled()) return update.GetEnabled();
    return frame->GetMenuBar()->IsEnabled(id);
  }
  std::size_t requestsTo(std::string const& path) const {
    auto const all = api.requests();
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [&](auto const& r) { return r.path == path; }));
  }
  // A pondle of Ann Lee's.
  static sdk::models::Pondle annsPondle(std::string id, std::string title) {
    sdk::models::Pondle pondle;
    pondle.public_id = std::move(id);
    pondle.title = std::move(title);
    pondle.author.id = "u-ann";
    pondle.author.username = "ann";
    pondle.author.full_name = "Ann Lee";
    return pondle;
  }
  // The compose window the window opens is a FakeCompose, `compose` once open.
  void useFakeCompose() {
    views().compose = [this](wxWindow* parent, AppContext&) {
      ownedCompose = std::make_unique<FakeCompose>(parent);
      return compose = ownedCompose.get();
    };
  }
  wxString tabText(MainFrame::Tab tab) const { return frame->navigation().notebook()->GetPageText(static_cast<std::size_t>(tab)); }

  localservice::ApiServer& api = service;
  AppContext context = lend();
  MainFrame* frame = nullptr;
  std::unique_ptr<FakeCompose> ownedCompose;
  FakeCompose* compose = nullptr;
  std::vector<std::string> notices;
  std::vector<std::string> questions;
  bool answer = true;
  bool activeWindow = true;
};

}  // namespace talvoro::app::testing
