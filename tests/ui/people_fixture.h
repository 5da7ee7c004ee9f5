// The pages about people over the program's real services, with the local
// service answering the API and a view stack in a shown frame.
#pragma once

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textdlg.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app_context.h"
#include "app/view_directory.h"
#include "kit/form_dialog.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tools/localservice/api_server.h"
#include "ui/avatars.h"

namespace talvoro::ui::testing {

using namespace std::chrono_literals;
using localservice::Reply;

// A message box expected with this answer, noting its caption.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
 public:
  ExpectBox(int answer, std::string* caption) : answer(answer), caption(caption) {}

 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    // Title and message are joined with a bar, so a box titled "Remove" that says "Sure?" is noted
    // as "Remove|Sure?". The method is const but writes through the pointer, so the string must
    // outlive the expectation; null means the caller does not want the text.
    if (caption != nullptr) *caption = (dialog->GetTitle() + "|" + dialog->GetMessage()).utf8_string();
    return answer;
  }

 private:
  int answer;
  std::string* caption;
};

// Runs `act` on the form dialog when it would be shown; its result is ShowModal's.
class WithForm : public wxExpectModalBase<kit::FormDialog, WithForm> {
 public:
  explicit WithForm(std::function<int(kit::FormDialog*)> act) : act(std::move(act)) {}

 protected:
  // The dialog is handed over live, so `act` can fill its fields and press its buttons before
  // choosing the result.
  int OnInvoked(kit::FormDialog* dialog) const override { return act(dialog); }

 private:
  std::function<int(kit::FormDialog*)> act;
};

// The text dialog answered with `text`.
class ExpectDescription : public wxExpectModalBase<wxTextEntryDialog, ExpectDescription> {
 public:
  explicit ExpectDescription(wxString text) : text(std::move(text)) {}

 protected:
  int OnInvoked(wxTextEntryDialog* dialog) const override {
    // The value is set before the answer is returned, because code that reads the dialog after
    // ShowModal must already find the text there.
    dialog->SetValue(text);
    return wxID_OK;
  }

 private:
  wxString text;
};

// Runs the item with this label (mnemonic included) of a menu built unshown.
inline bool choose(wxMenu& menu, wxString const& label) {
  for (auto* item : menu.GetMenuItems()) {
    // A label may carry its shortcut after a tab, so "&Copy\tCtrl+C" is found as "&Copy". Only the
    // menu's own items are compared, not those inside submenus.
    if (item->GetItemLabel().BeforeFirst('\t') != label) continue;
    wxCommandEvent event(wxEVT_MENU, item->GetId());
    event.SetEventObject(&menu);
    // The first match decides. False therefore means either that no item has the label or that no
    // handler took the event.
    return menu.ProcessEvent(event);
  }
  return false;
}

// A profile record with the keys every reader needs.
inline nlohmann::json person(std::string id, std::string username, std::string fullName) {
  return {{"id", std::move(id)},
          {"username", std::move(username)},
          {"full_name", std::move(fullName)},
          {"created_at", "2026-01-01T00:00:00Z"}};
}

// Member order matters here: `services` is built from the address of `api`, and `context` refers
// to `services` and `avatars`, so they are declared in that order and destroyed in reverse. The
// stack is a raw pointer because it is a window with the frame as parent, ended with Destroy() and
// not with delete.
class PeopleTest : public ::testing::Test {
 protected:
  PeopleTest() {
    stack = new kit::ViewStack(frame.get());
    frame->SetSize(900, 700);
    kit::ViewPanel* root = app::placeholderView(stack);
    root->build();
    stack->reset(root);
    // The context is initialised before the frame and the stack exist, so its stack can only be
    // filled in here, once the root view is in place.
    context.stack = stack;
    context.refreshCounts = [this] { ++countRefreshes; };
  }
  ~PeopleTest() override {
    // The context lets go of the stack before the stack is destroyed, so late work that looks
    // there finds null and not a dying window. The short settle then runs what is still queued
    // while the services and the API server are alive, since members are destroyed only after this
    // body.
    context.stack = nullptr;
    stack->Destroy();
    settle(10ms);
  }

  // Answers GET `path` with {"success":true,"data":data}.
  void serve(std::string const& method, std::string const& path, nlohmann::json data, int times = 0) {
    Reply reply = Reply::json(200, nlohmann::json{{"success", true}, {"data", std::move(data)}}.dump());
    reply.times = times;
    api.script(method, path, reply);
  }
  void fail(std::string const& method, std::string const& path, int status, std::string code, std::string message) {
    api.script(method, path, Reply::error(status, std::move(code), std::move(message)));
  }

  // Runs the services' queue and the GUI events in turn, because work from one can lead to work in
  // the other. The test comes at the end of the loop, so even a zero span gives one round.
  void settle(std::chrono::milliseconds span = 40ms) {
    auto const until = std::chrono::steady_clock::now() + span;
    do {
      services.queue.drain();
      kit::testing::pump(5ms);
    } while (std::chrono::steady_clock::now() < until);
  }
  // The condition is asked before the first wait and once more after the deadline, so one already
  // met costs no time and one met in the last round still counts. A timeout is reported as false,
  // not as a test failure.
  bool settleUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = 5s) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      settle(5ms);
    }
    return done();
  }

  std::vector<std::string> said() const {
    std::vector<std::string> texts;
    for (auto const& [text, priority] : services.announcer.spoken) texts.push_back(text);
    return texts;
  }
  void quiet() { services.announcer.spoken.clear(); }

  // "METHOD path" of every request so far, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    // These lines use the request's target, while bodyOf() compares its path; text given to
    // count() has to match the target exactly.
    for (auto const& r : api.requests()) lines.push_back(r.method + " " + r.target);
    return lines;
  }
  std::size_t count(std::string const& line) const {
    auto const all = sent();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
  // Later matches overwrite earlier ones, so the body of the last such request is returned. An
  // empty string can mean an empty body or no request, which count() can tell apart.
  std::string bodyOf(std::string const& method, std::string const& path) const {
    std::string body;
    for (auto const& r : api.requests())
      if (r.method == method && r.path == path) body = r.body;
    return body;
  }

  localservice::ApiServer api;
  talvoro::testing::AppServices services{api.url()};
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
  app::AppContext context{services.announcer, *services.auth,     *services.api,     *services.playback,
                          *services.uploader, *services.realtime, *services.hangout, *services.sounds,
                          services.executor,  nullptr,             avatars,           nullptr,
                          nullptr,            {},                  [] {},             {},
                          {}};
  kit::testing::Frame frame;
  kit::ViewStack* stack = nullptr;
  // Raised by the context's refreshCounts callback, so a test can check that a page asked for new
  // counts.
  int countRefreshes = 0;
};

}  // namespace talvoro::ui::testing
