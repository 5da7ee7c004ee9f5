// The whole program as a person meets it, installed, on a virtual display
// with its own session bus and secret store, against the local service:
//  - cold start: from starting the process to "Signed in as …" spoken from
//    the stored session (the main window is shown before that), with the
//    part before the program's own starting line (loading, the toolkit
//    meeting the display and the accessibility bus);
//  - idle memory: the resident set ten seconds after that;
//  - quit: from SIGTERM to the end of the process, nothing playing.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "bench/virtual_display.h"
#include "tests/app/main/app_program.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvoro::testing::AppProgram;
using Clock = std::chrono::steady_clock;

// The program installed the way the run command installs it.
fs::path install(fs::path const& root) {
  fs::create_directories(root / "bin");
  fs::copy_file(TALVORO_BENCH_PROGRAM, root / "bin/talvoro", fs::copy_options::overwrite_existing);
  fs::copy(TALVORO_BENCH_RESOURCES, root / "Resources", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return root / "bin/talvoro";
}

talvoro::localservice::LocalService::Options peopleMode() {
  talvoro::localservice::LocalService::Options options;
  options.people = true;
  return options;
}

struct World {
  World() {
    char pattern[] = "/tmp/talvoro-bench-XXXXXX";
    root = mkdtemp(pattern);
    home = root / "home";
    fs::create_directories(home / ".config/Talvoro");
    std::ofstream(home / ".config/Talvoro/Talvoro.conf") << "[Announcements]\nOutput=silent\n";
    program = install(root / "opt/talvoro");
    std::string const keyring = "HOME='" + root.string() + "' XDG_DATA_HOME='" + root.string() +
                                "' sh -c 'printf bench | gnome-keyring-daemon --daemonize --unlock "
                                "--components=secrets' >/dev/null";
    if (!talvoro::testing::shell(keyring)) std::fprintf(stderr, "bench: no secret store\n");
    signInOnce();
  }
  ~World() { fs::remove_all(root); }

  std::unique_ptr<AppProgram> start() {
    // Log times in UTC, so the bench can read when start-up began.
    std::vector<std::string> env{"TZ=UTC", "TALVORO_ENV=local", "TALVORO_API_URL=" + service.api.url(),
                                 "TALVORO_SUPABASE_URL=" + service.auth.url(),
                                 "TALVORO_REALTIME_URL=" + service.realtime.url(),
                                 "TALVORO_IMAGES_URL=" + service.images.url()};
    fs::remove(home / ".local/share/Talvoro/logs/talvoro.log");
    return std::make_unique<AppProgram>(program.string(), home, std::move(env));
  }

  // Stores a session the way a person does: typing the code.
  void signInOnce() {
    auto app = start();
    if (app->focusWindow("Sign in to Talvoro").empty()) return;
    AppProgram::type("ada@example.com");
    AppProgram::keys("Return");
    app->waitForSpeech("Link sent");
    AppProgram::keys("Tab Tab");
    AppProgram::type(talvoro::localservice::kPeopleSignInCode);
    AppProgram::keys("Return");
    if (!app->waitForSpeech("Signed in as")) std::fprintf(stderr, "bench: the first sign-in failed\n");
    app->signal(SIGTERM);
    app->waitForExit();
  }

  fs::path root, home, program;
  talvoro::localservice::LocalService service{peopleMode()};
};

World& world() {
  static World w;
  return w;
}

double residentMegabytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

// When the program logged the first line holding `piece`, read from the
// line's own time stamp: the log reaches the file in batches, so the time
// the bench sees the line is later than when it was written.
std::optional<std::chrono::system_clock::time_point> loggedAt(AppProgram const& app, std::string const& piece) {
  auto const log = app.log();
  auto const found = log.find(piece);
  if (found == std::string::npos) return std::nullopt;
  auto const lineStart = log.rfind('\n', found);
  auto const at = lineStart == std::string::npos ? 0 : lineStart + 1;
  if (log.size() < at + 23) return std::nullopt;
  std::tm when{};
  std::istringstream stamp(log.substr(at, 19));
  stamp >> std::get_time(&when, "%Y-%m-%d %H:%M:%S");
  if (stamp.fail() || log[at + 19] != '.') return std::nullopt;
  int const millis = std::atoi(log.substr(at + 20, 3).c_str());
  return std::chrono::system_clock::from_time_t(timegm(&when)) + std::chrono::milliseconds(millis);
}

bool spokeSignedIn(AppProgram const& app) {
  auto const log = app.log();
  return log.find("speech: silent: Signed in as") != std::string::npos ||
         log.find("speech: silent (interrupt): Signed in as") != std::string::npos;
}

void BM_ColdStartToSignedIn(benchmark::State& state) {
  double beforeStartingLine = 0;
  for (auto _ : state) {
    auto const begin = std::chrono::system_clock::now();
    auto app = world().start();
    bool const spoke = talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s);
    auto const spokenAt = loggedAt(*app, "Signed in as");
    if (!spoke || !spokenAt) state.SkipWithError("no \"Signed in as\" from the stored session");
    else state.SetIterationTime(std::chrono::duration<double>(*spokenAt - begin).count());
    // The part spent before the program's own start-up code ran.
    if (auto const line = loggedAt(*app, "talvoro desktop starting"))
      beforeStartingLine += std::chrono::duration<double, std::milli>(*line - begin).count();
    app->signal(SIGTERM);
    app->waitForExit();
  }
  state.counters["before_starting_line_ms"] =
      beforeStartingLine / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ColdStartToSignedIn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_IdleMemory(benchmark::State& state) {
  double megabytes = 0;
  for (auto _ : state) {
    auto app = world().start();
    if (!talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s))
      state.SkipWithError("no \"Signed in as\" from the stored session");
    std::this_thread::sleep_for(10s);
    megabytes = residentMegabytes(app->id());
    app->signal(SIGTERM);
    app->waitForExit();
  }
  state.counters["resident_MB"] = megabytes;
}
BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_QuitOnSigterm(benchmark::State& state) {
  for (auto _ : state) {
    auto app = world().start();
    if (!talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s))
      state.SkipWithError("no \"Signed in as\" from the stored session");
    std::this_thread::sleep_for(500ms);
    auto const begin = Clock::now();
    app->signal(SIGTERM);
    bool const ended = talvoro::testing::waitFor([&] { return !app->running(); }, 30s);
    auto const end = Clock::now();
    if (!ended) state.SkipWithError("still running after SIGTERM");
    state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
  }
}
BENCHMARK(BM_QuitOnSigterm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
