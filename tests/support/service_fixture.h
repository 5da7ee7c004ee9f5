// The base of the windows' GUI tests: a server of the local service in
// process on free ports, the program's services talking to it (test
// stand-ins below them), preferences in a file of the test's own, the
// record that lends the services to windows, and the event pump that runs
// the toolkit's events with the services' answers.
#pragma once

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/config.h>
#include <wx/fileconf.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/app_services.h"
#include "tests/support/event_pump.h"
#include "tests/support/temp_dir.h"
#include "tests/support/worker_flush.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/records.h"
#include "ui/pictures/avatars.h"

namespace talvoro::testing {

// The API server alone: the services sign in by the scripted code and their
// realtime socket reaches no server.
inline AppServices::Endpoints endpointsOf(localservice::ApiServer& api) { return {api.url(), {}, {}}; }
// The whole local service: sign-in and realtime go to its own servers.
inline AppServices::Endpoints endpointsOf(localservice::LocalService& service) {
  return {service.api.url(), service.auth.url(), service.realtime.url()};
}

// `Server`: localservice::ApiServer or localservice::LocalService.
template <typename Server>
class ServiceTest : public ::testing::Test {
 protected:
  template <typename... ServerOptions>
  explicit ServiceTest(ServerOptions&&... options) : service(std::forward<ServerOptions>(options)...) {
    config = new wxFileConfig("talvoro", "", wxString((dir / "prefs.ini").string()), "", wxCONFIG_USE_LOCAL_FILE);
    delete wxConfigBase::Set(config);
  }
  ~ServiceTest() override { delete wxConfigBase::Set(nullptr); }

  // The record windows reach the services through; `api`: another client in
  // place of the services' own.
  app::AppContext lend(api::ApiClient* api = nullptr) { return services.lend(avatars, api); }

  // Runs the toolkit's events and the services' answers for a while.
  void settle(std::chrono::milliseconds span = std::chrono::milliseconds(60)) { testing::settle(services.queue, span); }
  // Runs them until `done` holds or the time is up; whether it holds.
  bool settleUntil(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return testing::settleUntil(services.queue, done, limit);
  }

  // Runs them until nothing asked so far is still under way: every task
  // handed to the workers has ended (a request sent, its answer read) and
  // every answer it posted has run. Before a test asserts that something did
  // not happen. `held`: workers the test keeps busy (a request waiting at a
  // gate). False when the workers stay busy for ten seconds.
  bool settleIdle(std::size_t held = 0) {
    for (int round = 0; round < 100; ++round) {
      kit::testing::pump(std::chrono::milliseconds(0));
      services.queue.drain();
      if (!flushWorkers(services.executor, AppServices::kWorkers - held)) return false;
      if (services.queue.pending() == 0 && !wxTheApp->HasPendingEvents()) return true;
    }
    return false;
  }

  // What the program said, oldest first.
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

  TempDir dir;
  wxFileConfig* config = nullptr;
  // The windows' clock, lent to the local service's stamps before it makes
  // its first record, so that what it dates ages by the clock the views read.
  ManualTime wall;
  localservice::WallClockLease lentWall{[this] { return std::chrono::system_clock::time_point(wall.now()); }};
  Server service;
  AppServices services{endpointsOf(service), &wall};
  ui::Avatars avatars{"http://127.0.0.1:9/images"};
};

}  // namespace talvoro::testing
