// The whole program as a person meets it, installed, on a virtual display
// with its own session bus and secret store, against the local service,
// beside a bare wxWidgets frame built in the same tree, in alternating runs:
//  - start: from starting the process to its main window mapped (both), and
//    to "Signed in as …" spoken from the stored session (the program), with
//    the program's time split at its own starting line (before it: loading
//    libraries, the toolkit meeting the display and the accessibility bus)
//    and at the window mapped; once with speech output set to silent, once
//    on automatic with no speech-dispatcher running (nor one that may be
//    started), so the program finds that out at start-up;
//  - idle memory: the resident set ten seconds after the start (both), and
//    the shared libraries each has loaded by then, medians of runs in turns;
//  - quit: from SIGTERM to the end of the process, nothing playing.
// The figures are then printed as ratios of the bare frame's, with the
// machine's load, since the machine may be shared. With TALVORO_BENCH_BEFORE
// naming the build folder of an earlier revision, its program runs too, in
// the same alternation, so a change is measured before and after at once;
// with TALVORO_BENCH_LOGS naming a folder, each start's log is kept there,
// and each idle program's memory map (smaps) as it was measured.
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
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// The program of the build folder `build` installed the way the run
// command installs it: the program and its modules in bin/, beside
// Resources/. Modules an earlier revision did not have are left out.
fs::path install(fs::path const& root, fs::path const& build) {
  fs::create_directories(root / "bin");
  auto const fromBuild = [&](fs::path const& here) {
    return build / fs::path(here).lexically_relative(TALVORO_BENCH_BUILD_DIR);
  };
  fs::copy_file(fromBuild(TALVORO_BENCH_PROGRAM), root / "bin/talvoro", fs::copy_options::overwrite_existing);
  std::istringstream modules(TALVORO_BENCH_MODULES);
  for (std::string module; std::getline(modules, module, ':');) {
    if (fs::exists(fromBuild(module)))
      fs::copy_file(fromBuild(module), root / "bin" / fs::path(module).filename(), fs::copy_options::overwrite_existing);
  }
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

// One program's runs, printed as ratios at the end.
struct Runs {
  std::vector<double> mapped, signedIn, beforeStartingLine, startingLineToMapped, mappedToSignedIn;
  int unspoken = 0;  // runs without "Signed in as" in the limit
  // Per idle run.
  std::vector<double> megabytes, libraries;
};

// How speech output is set for a run.
enum class Speech { silent, noDaemon };
constexpr Speech kSpeechModes[] = {Speech::silent, Speech::noDaemon};
char const* nameOf(Speech mode) {
  return mode == Speech::silent ? "speech output silent" : "speech on automatic, no speech-dispatcher";
}

struct Figures {
  std::vector<double> bareMapped;
  // Per speech mode, per program ("before", "after").
  std::map<Speech, std::map<std::string, Runs>> runs;
  std::vector<double> bareMegabytes, bareLibraries;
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
    useSpeech(Speech::silent);
    if (char const* before = std::getenv("TALVORO_BENCH_BEFORE"); before != nullptr && *before != 0)
      programs.emplace_back("before", install(root / "opt/before", before));
    programs.emplace_back("after", install(root / "opt/talvoro", TALVORO_BENCH_BUILD_DIR));
    bareFrame = installBareFrame(root / "opt/bare");
    fs::create_directories(root / "bare-home");
    std::string const keyring = "HOME='" + root.string() + "' XDG_DATA_HOME='" + root.string() +
                                "' sh -c 'printf bench | gnome-keyring-daemon --daemonize --unlock "
                                "--components=secrets' >/dev/null";
    if (!talvoro::testing::shell(keyring)) std::fprintf(stderr, "bench: no secret store\n");
    signInOnce();
  }
  ~World() { fs::remove_all(root); }

  // Automatic output finds no speech-dispatcher: the program's runs get a
  // configuration that refuses to start one (tests/app/main/app_program.h).
  void useSpeech(Speech mode) {
    std::ofstream(home / ".config/Talvoro/Talvoro.conf")
        << (mode == Speech::silent ? "[Announcements]\nOutput=silent\n" : "[Announcements]\n");
  }

  std::unique_ptr<AppProgram> start(fs::path const& program) {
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
    auto app = start(programs.back().second);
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

  fs::path root, home, bareFrame;
  // Label and installed program, in the order they run.
  std::vector<std::pair<std::string, fs::path>> programs;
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

// The log of a start, kept as `name` when the bench is asked to keep them.
void keepLog(AppProgram const& app, std::string const& name) {
  char const* folder = std::getenv("TALVORO_BENCH_LOGS");
  if (folder == nullptr || *folder == 0) return;
  fs::create_directories(folder);
  std::ofstream(fs::path(folder) / (name + ".log")) << app.log();
}

// What the process `pid` has resident, mapping by mapping, kept as `name`
// when the bench is asked to keep logs.
void keepMemoryMap(pid_t pid, std::string const& name) {
  char const* folder = std::getenv("TALVORO_BENCH_LOGS");
  if (folder == nullptr || *folder == 0) return;
  fs::create_directories(folder);
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream(fs::path(folder) / (name + ".smaps")) << smaps.rdbuf();
}

// One program's start to its window mapped and on to "Signed in as"
// spoken; false when the window did not map. The log is kept as `name`.
bool startOnce(fs::path const& program, MapWatch& watch, Runs& runs, std::string const& name) {
  watch.clear();
  auto const begin = std::chrono::system_clock::now();
  auto app = world().start(program);
  auto const mapped = watch.waitForMap(app->id(), "Talvoro", 30s);
  if (!mapped) return false;
  runs.mapped.push_back(millisecondsBetween(begin, *mapped));
  bool const spoke = talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 15s);
  auto const spokenAt = loggedAt(*app, "Signed in as");
  auto const startingLine = loggedAt(*app, "talvoro desktop starting");
  if (spoke && spokenAt && startingLine) {
    runs.signedIn.push_back(millisecondsBetween(begin, *spokenAt));
    runs.beforeStartingLine.push_back(millisecondsBetween(begin, *startingLine));
    runs.startingLineToMapped.push_back(millisecondsBetween(*startingLine, *mapped));
    runs.mappedToSignedIn.push_back(millisecondsBetween(*mapped, *spokenAt));
  } else {
    ++runs.unspoken;
  }
  app->signal(SIGTERM);
  app->waitForExit();
  keepLog(*app, name);
  return true;
}

// One bare frame's start to its window mapped, then each program's (see
// startOnce), for each speech mode. The time of an iteration is the last
// program's to its window.
void BM_StartBesideBareFrame(benchmark::State& state) {
  world();  // installed and signed in before any time is taken
  MapWatch watch;
  auto& f = figures();
  for (auto _ : state) {
    for (Speech mode : kSpeechModes) {
      watch.clear();
      auto const begin = std::chrono::system_clock::now();
      auto bare = world().startBareFrame();
      auto const bareMapped = watch.waitForMap(bare->id(), "Bare frame", 30s);
      if (!bareMapped) {
        state.SkipWithError("the bare frame did not map its window");
        return;
      }
      f.bareMapped.push_back(millisecondsBetween(begin, *bareMapped));
      bare->signal(SIGTERM);
      bare->waitForExit();

      world().useSpeech(mode);
      for (auto const& [label, program] : world().programs) {
        auto& runs = f.runs[mode][label];
        std::string const name = label + (mode == Speech::silent ? "-silent-" : "-no-daemon-") +
                                 std::to_string(runs.mapped.size());
        if (!startOnce(program, watch, runs, name)) {
          state.SkipWithError("the program did not map its window");
          return;
        }
        state.SetIterationTime(runs.mapped.back() / 1000.0);
      }
    }
  }
  world().useSpeech(Speech::silent);
  state.counters["bare_frame_mapped_ms"] = median(f.bareMapped);
}
BENCHMARK(BM_StartBesideBareFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// Each program's idle memory, in an order that turns with each iteration:
// the same program measured second in the same world held 20 more shared
// libraries and 3.5 MB more, which would count against whichever program
// always ran second.
void BM_IdleMemory(benchmark::State& state) {
  auto& f = figures();
  std::size_t turn = 0;
  for (auto _ : state) {
    auto bare = world().startBareFrame();
    std::this_thread::sleep_for(10s);
    f.bareMegabytes.push_back(residentMegabytes(bare->id()));
    keepMemoryMap(bare->id(), "bare-idle-" + std::to_string(turn));
    f.bareLibraries.push_back(static_cast<double>(sharedLibraries(bare->id())));
    bare->signal(SIGTERM);
    bare->waitForExit();

    auto order = world().programs;
    std::rotate(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(turn++ % order.size()), order.end());
    for (auto const& [label, program] : order) {
      auto app = world().start(program);
      if (!talvoro::testing::waitFor([&] { return spokeSignedIn(*app); }, 30s))
        state.SkipWithError("no \"Signed in as\" from the stored session");
      std::this_thread::sleep_for(10s);
      auto& runs = f.runs[Speech::silent][label];
      runs.megabytes.push_back(residentMegabytes(app->id()));
      keepMemoryMap(app->id(), label + "-idle-" + std::to_string(runs.megabytes.size() - 1));
      runs.libraries.push_back(static_cast<double>(sharedLibraries(app->id())));
      app->signal(SIGTERM);
      app->waitForExit();
    }
  }
  state.counters["bare_frame_resident_MB"] = median(f.bareMegabytes);
}
BENCHMARK(BM_IdleMemory)->Unit(benchmark::kMillisecond)->Iterations(4);

void BM_QuitOnSigterm(benchmark::State& state) {
  for (auto _ : state) {
    auto app = world().start(world().programs.back().second);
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

void printRuns(std::string const& label, Runs const& r, double bare, double bareMegabytes) {
  if (r.mapped.empty() && r.megabytes.empty()) return;
  std::printf("  %s:\n", label.c_str());
  if (!r.mapped.empty())
    std::printf("    window mapped:         %6.0f ms: %.2f (goal: at most 1.3)\n", median(r.mapped),
                median(r.mapped) / bare);
  if (!r.signedIn.empty()) {
    std::printf("    \"Signed in as\" spoken: %6.0f ms: %.2f (goal: at most 1.6)\n", median(r.signedIn),
                median(r.signedIn) / bare);
    std::printf("      split: %.0f ms to the starting line, %.0f ms on to the window mapped, %.0f ms on to the line "
                "spoken\n",
                median(r.beforeStartingLine), median(r.startingLineToMapped), median(r.mappedToSignedIn));
  }
  if (r.unspoken > 0) std::printf("    \"Signed in as\" not spoken within 15 s in %d runs\n", r.unspoken);
  if (bareMegabytes > 0 && !r.megabytes.empty()) {
    double const megabytes = median(r.megabytes);
    std::printf("    idle memory:           %6.1f MB: %.2f (goal: at most 1.5); %.0f shared libraries (%zu runs)\n",
                megabytes, megabytes / bareMegabytes, median(r.libraries), r.megabytes.size());
  }
}

void printRatios() {
  auto const& f = figures();
  double const bare = median(f.bareMapped);
  if (bare <= 0 && f.bareMegabytes.empty()) return;
  std::printf("\nThe program beside a bare frame (medians of %zu alternating runs; load %s before, %s after):\n",
              std::max(f.bareMapped.size(), f.bareMegabytes.size()), f.loadBefore.c_str(), machineLoad().c_str());
  std::printf("  bare frame:");
  if (bare > 0) std::printf(" window mapped %.0f ms", bare);
  if (!f.bareMegabytes.empty())
    std::printf("%s idle memory %.1f MB, %.0f shared libraries", bare > 0 ? "," : "", median(f.bareMegabytes),
                median(f.bareLibraries));
  std::printf("\n");
  for (Speech mode : kSpeechModes) {
    auto const found = f.runs.find(mode);
    if (found == f.runs.end()) continue;
    std::printf(" %s:\n", nameOf(mode));
    for (auto const& [label, program] : world().programs) {
      auto const runs = found->second.find(label);
      if (runs != found->second.end()) printRuns(label, runs->second, bare, median(f.bareMegabytes));
    }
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
