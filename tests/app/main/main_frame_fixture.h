// The main window over the program's real services (test stand-ins below
// them), the local service for the API, and short timer periods.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/fileconf.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include <algorithm>

#include "app/app_context.h"
#include "app/main_frame.h"
#include "app/view_directory.h"
#include "app/window/menu_table.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/routes_window.h"
#include "ui/avatars.h"
#include "ui/player_bar.h"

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

class MainFrameTest : public ::testing::Test {
 protected:
  static constexpr auto kNoticeWindow = 150ms;

  MainFrameTest() {
    config = new wxFileConfig("talvoro", "", wxString((dir / "prefs.ini").string()), "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
    views() = ViewDirectory{};
  }
  ~MainFrameTest() override {
    close();
    views() = ViewDirectory{};
    delete wxConfigBase::Set(nullptr);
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

  MainFrame& open() {
    frame = new MainFrame(context, options());
    frame->Show();
    settle();
    return *frame;
  }
  void close() {
    if (frame == nullptr) return;
    frame->quitting = true;
    frame->Destroy();
    frame = nullptr;
    settle(20ms);
  }

  // Runs the toolkit's events and the services' answers for a while.
  void settle(std::chrono::milliseconds span = 60ms) {
    auto const until = std::chrono::steady_clock::now() + span;
    do {
      services.queue.drain();
      kit::testing::pump(5ms);
    } while (std::chrono::steady_clock::now() < until);
  }
  bool settleUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 5s) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      settle(5ms);
    }
    return done();
  }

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
  std::vector<std::string> said() const {
    std::vector<std::string> texts;
    for (auto const& [text, priority] : services.announcer.spoken) texts.push_back(text);
    return texts;
  }
  void quiet() { services.announcer.spoken.clear(); }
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
  wxString tabText(MainFrame::Tab tab) const { return frame->tabs()->GetPageText(static_cast<std::size_t>(tab)); }

  talvoro::testing::TempDir dir;
  wxFileConfig* config = nullptr;
  localservice::ApiServer api;
  talvoro::testing::AppServices services{api.url()};
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
  AppContext context{services.announcer, *services.auth,   *services.api,     *services.playback,
                     *services.uploader, *services.realtime, *services.hangout, *services.sounds,
                     services.executor,  nullptr,             avatars,           nullptr,
                     nullptr,            {},                  [] {},             {},
                     {}};
  MainFrame* frame = nullptr;
  std::vector<std::string> notices;
  std::vector<std::string> questions;
  bool answer = true;
  bool activeWindow = true;
};

}  // namespace talvoro::app::testing
