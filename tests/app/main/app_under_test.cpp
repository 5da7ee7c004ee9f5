// The program with a shut-down that hangs where the test says: in the
// executor step (a worker that never finishes its task, or one that takes two
// seconds) or after the steps, in the toolkit's teardown; and with the
// watchdog's time-out and the problem reports' address from the test.
#include <wx/app.h>
#include <wx/log.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "app/app.h"
#include "base/executor.h"

namespace {

std::string hang() {
  char const* value = std::getenv("TALVORO_TEST_HANG");
  return value ? value : "";
}

[[noreturn]] void forever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

class HangingApp : public talvoro::app::App {
 public:
  explicit HangingApp(talvoro::app::AppOptions options) : App(std::move(options)) {}
  bool OnInit() override {
    if (!App::OnInit()) return false;
    if (hang() == "executor") workers()->post([] { forever(); });
    return true;
  }
  int OnExit() override {
    // Posted at the start of shut-down: a worker takes it up long before the
    // executor step waits for it.
    if (hang() == "executor-briefly") workers()->post([] { std::this_thread::sleep_for(std::chrono::seconds(2)); });
    int const status = App::OnExit();
    if (hang() == "teardown") forever();
    return status;
  }
};

wxAppConsole* createApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "program");
  talvoro::app::AppOptions options;
  if (char const* timeout = std::getenv("TALVORO_TEST_EXIT_TIMEOUT"))
    options.exitTimeout = std::chrono::seconds(std::atoi(timeout));
  if (char const* dsn = std::getenv("TALVORO_TEST_REPORT_DSN")) options.reportDsn = dsn;
  return new HangingApp(std::move(options));
}

wxAppInitializer const initializer(createApp);

}  // namespace

int main(int argc, char** argv) {
  wxTheAssertHandler = nullptr;
  wxLog::SetLogLevel(wxLOG_Info);
  return wxEntry(argc, argv);
}
