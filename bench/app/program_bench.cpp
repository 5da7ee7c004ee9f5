// The whole program as a person meets it, installed, on a virtual display
// with its own session bus and secret store, against the local service,
// beside a bare wxWidgets frame built in the same tree, in alternating runs:
//  - start: from starting the process to its main window mapped (both), and
//    to "Signed in as …" spoken from the stored session (the program), with
//    the program's time split at its own starting line (before it: loading
//    libraries, the toolkit meeting the display and the accessibility bus)
//    and at the window mapped;
//  - idle memory: the resident set ten seconds after the start (both), and
//    the shared libraries each has loaded by then;
//  - quit: from SIGTERM to the end of the process, nothing playing.
// The figures are then printed as ratios of the bare frame's, with the
// machine's load, since the machine may be shared.
// Without a display or a session bus the program runs itself again under
// xvfb-run and a session bus of its own.
#include <benchmark/benchmark.h>
#include <poll.h>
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
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/virtual_display.h"
#include "tests/app/main/app_program.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"

// Last: Xlib's macros (None, Status, Success) would change what follows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvoro::testing::AppProgram;
using Clock = std::chrono::steady_clock;

// The program installed the way the run command installs it: the program
// and its modules in bin/, beside Resources/.
fs::path install(fs::path const& root) {
  fs::create_directories(root / "bin");
  fs::copy_file(TALVORO_BENCH_PROGRAM, root / "bin/talvoro", fs::copy_options::overwrite_existing);
  std::istringstream modules(TALVORO_BENCH_MODULES);
  for (std::string module; std::getline(modules, module, ':');)
    fs::copy_file(module, root / "bin" / fs::path(module).filename(), fs::copy_options::overwrite_existing);
  fs::copy(TALVORO_BENCH_RESOURCES, root / "Resources", fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  return root / "bin/talvoro";
}

fs::path installBareFrame(fs::path const& root) {
  fs::create_directories(root / "bin");
  fs::copy_file(TALVORO_BENCH_BARE_FRAME, root / "bin/bare_frame", fs::copy_options::overwrite_existing);
  return root / "bin/bare_frame";
}

int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

// Top-level windows being mapped on the display, as the X server tells them.
class MapWatch {
 public:
  MapWatch() : display(XOpenDisplay(nullptr)) {
    if (display == nullptr) return;
    // A window may be gone by the time its title is read.
    XSetErrorHandler(ignoreXErrors);
    pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
  }
  ~MapWatch() {
    if (display != nullptr) XCloseDisplay(display);
  }
  MapWatch(MapWatch const&) = delete;
  MapWatch& operator=(MapWatch const&) = delete;

  // Forgets what was mapped before.
  void clear() {
    if (display == nullptr) return;
    XSync(display, False);
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
    }
  }

  // When process `pid` mapped a window titled `title`; nothing within `limit`.
  std::optional<std::chrono::system_clock::time_point> waitForMap(pid_t pid, std::string const& title,
                                                                  std::chrono::milliseconds limit) {
    if (display == nullptr) return std::nullopt;
    auto const until = Clock::now() + limit;
    while (Clock::now() < until) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != MapNotify) continue;
        auto const at = std::chrono::system_clock::now();
        if (ownerOf(event.xmap.window) == pid && titleOf(event.xmap.window) == title) return at;
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 20);
    }
    return std::nullopt;
  }

 private:
  std::string titleOf(Window window) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr) return {};
    std::string title = name;
    XFree(name);
    return title;
  }
  pid_t ownerOf(Window window) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    pid_t owner = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr && format == 32 && count == 1)
      owner = static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return owner;
  }

  Display* display;
  Atom pidAtom = None;
};

std::string machineLoad() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  std::size_t const middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Distinct shared libraries mapped into a process.
std::size_t sharedLibraries(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::set<std::string> libraries;
  std::string line;
  while (std::getline(maps, line)) {
    auto const path = line.find('/');
    if (path != std::string::npos && line.find(".so", path) != std::string::npos) libraries.insert(line.substr(path));
  }
  return libraries.size();
}

// What the runs measured, printed as ratios at the end.
struct Figures {
  std::vector<double> bareMapped, mapped, signedIn, beforeStartingLine, startingLineToMapped, mappedToSignedIn;
  double bareMegabytes = 0, megabytes = 0;
  std::size_t bareLibraries = 0, libraries = 0;
  std::string loadBefore;
};

Figures& figures() {
  static Figures f;
  return f;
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
    bareFrame = installBareFrame(root / "opt/bare");
    fs::create_directories(root / "bare-home");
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

  std::unique_ptr<AppProgram> startBareFrame() {
    return std::make_unique<AppProgram>(bareFrame.string(), root / "bare-home", std::vector<std::string>{});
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

  fs::path root, home, program, bareFrame;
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

double millisecondsBetween(std::chrono::system_clock::time_point from, std::chrono::system_clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// One bare frame's start, then one of the program, each to its window
// mapped; the program's also to "Signed in as" spoken. The time of an
// iteration is the program's to its window.
void BM_StartBesideBareFrame(benchmark::State& state) {
  world();  // installed and signed in before any time is taken
  MapWatch watch;
  auto& f = figures();
  for (auto _ : state) {
    watch.clear();
    auto begin = std::chrono::system_clock::now();
    auto bare = world().startBareFrame();
    auto const bareMapped = watch.waitForMap(bare->id(), "Bare frame", 30s);
    if (!bareMapped) {
      state.SkipWithError("the bare frame did not map its window");
      break;
    }
    f.bareMapped.push_back(millisecondsBetween(begin, *bareMapped));
    bare->signal(SIGTERM);
    bare->waitForExit();

    watch.clear();
    begin = std::chrono::system_clock::now();
    auto app = world().start();
    auto const mapped = watch.waitForMap(app->id(), "Talvoro", 30s);
    bool const spoke = talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s);
    auto const spokenAt = loggedAt(*app, "Signed in as");
    auto const startingLine = loggedAt(*app, "talvoro desktop starting");
    if (!mapped || !spoke || !spokenAt || !startingLine) {
      state.SkipWithError("no window or no \"Signed in as\" from the stored session");
      break;
    }
    state.SetIterationTime(millisecondsBetween(begin, *mapped) / 1000.0);
    f.mapped.push_back(millisecondsBetween(begin, *mapped));
    f.signedIn.push_back(millisecondsBetween(begin, *spokenAt));
    f.beforeStartingLine.push_back(millisecondsBetween(begin, *startingLine));
    f.startingLineToMapped.push_back(millisecondsBetween(*startingLine, *mapped));
    f.mappedToSignedIn.push_back(millisecondsBetween(*mapped, *spokenAt));
    app->signal(SIGTERM);
    app->waitForExit();
  }
  state.counters["bare_frame_mapped_ms"] = median(f.bareMapped);
  state.counters["signed_in_ms"] = median(f.signedIn);
}
BENCHMARK(BM_StartBesideBareFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_IdleMemory(benchmark::State& state) {
  auto& f = figures();
  for (auto _ : state) {
    auto bare = world().startBareFrame();
    std::this_thread::sleep_for(10s);
    f.bareMegabytes = residentMegabytes(bare->id());
    f.bareLibraries = sharedLibraries(bare->id());
    bare->signal(SIGTERM);
    bare->waitForExit();

    auto app = world().start();
    if (!talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s))
      state.SkipWithError("no \"Signed in as\" from the stored session");
    std::this_thread::sleep_for(10s);
    f.megabytes = residentMegabytes(app->id());
    f.libraries = sharedLibraries(app->id());
    app->signal(SIGTERM);
    app->waitForExit();
  }
  state.counters["resident_MB"] = f.megabytes;
  state.counters["bare_frame_resident_MB"] = f.bareMegabytes;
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

void printRatios() {
  auto const& f = figures();
  double const bare = median(f.bareMapped);
  if (bare <= 0 || f.mapped.empty()) return;
  std::printf("\nThe program beside a bare frame (medians of %zu alternating runs; load %s before, %s after):\n",
              f.mapped.size(), f.loadBefore.c_str(), machineLoad().c_str());
  std::printf("  window mapped:        %6.0f ms against %.0f ms: %.2f (goal: at most 1.3)\n", median(f.mapped), bare,
              median(f.mapped) / bare);
  std::printf("  \"Signed in as\" spoken: %6.0f ms: %.2f of the bare frame's window (goal: at most 1.6)\n",
              median(f.signedIn), median(f.signedIn) / bare);
  std::printf("    split: %.0f ms to the starting line, %.0f ms on to the window mapped, %.0f ms on to the line spoken\n",
              median(f.beforeStartingLine), median(f.startingLineToMapped), median(f.mappedToSignedIn));
  if (f.bareMegabytes > 0 && f.megabytes > 0) {
    std::printf("  idle memory:          %6.1f MB against %.1f MB: %.2f (goal: at most 1.5)\n", f.megabytes,
                f.bareMegabytes, f.megabytes / f.bareMegabytes);
    std::printf("  shared libraries loaded: %zu against %zu\n", f.libraries, f.bareLibraries);
  }
}

}  // namespace

int main(int argc, char** argv) {
  talvoro::bench::onVirtualDisplay(argc, argv, TALVORO_BENCH_DBUS_SESSION);
  benchmark::Initialize(&argc, argv);
  figures().loadBefore = machineLoad();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  printRatios();
  return 0;
}
