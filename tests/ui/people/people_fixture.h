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

#include "ui/shell/view_directory.h"
#include "kit/form_dialog.h"
#include "tests/support/form_answer.h"
#include "tests/support/menu_choose.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/support/service_fixture.h"
#include "tests/support/text_answer.h"
#include "tools/localservice/api_server.h"

namespace talvoro::ui::testing {

using namespace std::chrono_literals;
using localservice::Reply;

// A message box expected with this answer, noting its caption.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
 public:
  ExpectBox(int answer, std::string* caption) : answer(answer), caption(caption) {}

 protected:
  int OnInvoked(wxMessageDialog* dialog) const override {
    if (caption != nullptr) *caption = (dialog->GetTitle() + "|" + dialog->GetMessage()).utf8_string();
    return answer;
  }

 private:
  int answer;
  std::string* caption;
};

using talvoro::testing::TypeText;
using talvoro::testing::WithForm;

// A profile record with the keys every reader needs.
inline nlohmann::json person(std::string id, std::string username, std::string fullName) {
  return {{"id", std::move(id)},
          {"username", std::move(username)},
          {"full_name", std::move(fullName)},
          {"created_at", "2026-01-01T00:00:00Z"}};
}

class PeopleTest : public talvoro::testing::ServiceTest<localservice::ApiServer> {
 protected:
  PeopleTest() {
    stack = new kit::ViewStack(frame.get());
    frame->SetSize(900, 700);
    kit::ViewPanel* root = app::placeholderView(stack);
    root->build();
    stack->reset(root);
    context.stack = stack;
    context.refreshCounts = [this] { ++countRefreshes; };
  }
  ~PeopleTest() override {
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

  // "METHOD path" of every request so far, in order.
  std::vector<std::string> sent() const {
    std::vector<std::string> lines;
    for (auto const& r : api.requests()) lines.push_back(r.method + " " + r.target);
    return lines;
  }
  std::size_t count(std::string const& line) const {
    auto const all = sent();
    return static_cast<std::size_t>(std::count(all.begin(), all.end(), line));
  }
  std::string bodyOf(std::string const& method, std::string const& path) const {
    std::string body;
    for (auto const& r : api.requests())
      if (r.method == method && r.path == path) body = r.body;
    return body;
  }

  localservice::ApiServer& api = service;
  app::AppContext context = lend();
  kit::testing::Frame frame;
  kit::ViewStack* stack = nullptr;
  int countRefreshes = 0;
};

}  // namespace talvoro::ui::testing
