// The search and notifications views over the local service, signed in as
// one user, with the GUI events and the services' answers pumped together.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/gui_app.h"
#include "tests/support/app_services.h"
#include "tests/support/event_pump.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/routes_search.h"
#include "ui/pictures/avatars.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui::testing {

using kit::testing::Frame;
using namespace std::chrono_literals;

class ViewsTest : public ::testing::Test {
 protected:
  ViewsTest() {
    // Every bearer token stands for one user: the test services sign in
    // without the local auth server.
    service.world().identify(
        [](std::string const&) { return localservice::Identity{"u-me", "me@example.com"}; });
    localservice::seedSearchRecords(service.world());
    services.signIn("u-me");
  }
  ~ViewsTest() override {
    frame->DestroyChildren();
    services.queue.drain();
  }

  // Runs GUI events and answers until `done` holds.
  bool waitFor(std::function<bool()> const& done) {
    return talvoro::testing::settleUntil(services.queue, done, 10s);
  }
  std::vector<std::string> requests(std::string const& prefix) {
    std::vector<std::string> out;
    for (auto const& r : service.api.requests())
      if (r.target.rfind(prefix, 0) == 0) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::vector<std::string> spoken() const {
    std::vector<std::string> out;
    for (auto const& s : services.announcer.spoken) out.push_back(s.first);
    return out;
  }
  bool said(std::string const& text) const {
    auto const all = spoken();
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  localservice::LocalService service;
  talvoro::testing::AppServices services{service.api.url()};
  Avatars avatars{"http://127.0.0.1:9/images"};
  app::AppContext context = services.lend(avatars);
  Frame frame;
};

}  // namespace talvoro::ui::testing
