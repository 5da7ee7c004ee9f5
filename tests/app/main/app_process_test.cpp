// The program started, used and stopped as a whole, the way a person and
// the desktop do it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Workspace.h"
#include "tests/app/main/app_program.h"
#include "tests/app/main/window_manager.h"
#include "tests/support/fake_speech_daemon.h"
#include "tests/support/temp_dir.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/auth_server.h"
#include "tools/localservice/local_service.h"
#include "tools/localservice/people.h"
#include "tools/localservice/realtime_server.h"

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using talvoro::testing::AppProgram;

constexpr char kSignIn[] = "Sign in to Talvoro";

// The shut-down lines of the log, in order, with their times taken out.
std::vector<std::string> exitLines(std::string const& log) {
  std::vector<std::string> lines;
  std::regex const line(R"(\] (exit: [^\n]*?)( in \d+ ms)?\n)");
  for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) lines.push_back((*it)[1].str());
  return lines;
}

class AppProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run under dbus-run-session";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
    // One unlocked Secret Service for the whole session, kept in a folder
    // of its own.
    keyringHome = new talvoro::testing::TempDir;
    std::string const line = "HOME='" + keyringHome->path().string() + "' XDG_DATA_HOME='" +
                             keyringHome->path().string() +
                             "' sh -c 'printf talvoro-test | gnome-keyring-daemon --daemonize --unlock "
                             "--components=secrets' >/dev/null";
    ASSERT_TRUE(talvoro::testing::shell(line));
  }
  static void TearDownTestSuite() {
    delete keyringHome;
    keyringHome = nullptr;
  }

  AppProcessTest() {
    std::filesystem::create_directories(home.path() / ".config/Talvoro");
    // The silent back-end writes every spoken line into the log.
    talvoro::testing::writeFile(home.path() / ".config/Talvoro/Talvoro.conf", "[Announcements]\nOutput=silent\n");
  }

  std::unique_ptr<AppProgram> start(std::string executable = TALVORO_PROGRAM, std::vector<std::string> env = {}) {
    env.push_back("TALVORO_ENV=local");
    env.push_back("TALVORO_API_URL=" + api.url());
    env.push_back("TALVORO_SUPABASE_URL=" + auth.url());
    env.push_back("TALVORO_REALTIME_URL=" + realtime.url());
    auto program = std::make_unique<AppProgram>(std::move(executable), home.path(), std::move(env));
    EXPECT_TRUE(program->started());
    return program;
  }

  // Closes the sign-in dialog the first start opens.
  static void dismissSignIn(AppProgram& program) {
    ASSERT_FALSE(program.focusWindow(kSignIn).empty());
    ASSERT_TRUE(AppProgram::keys("Escape"));
    ASSERT_TRUE(talvoro::testing::waitFor([&] { return !program.windowShown(kSignIn); }));
  }

  static localservice::LocalService::Options peopleWorld() {
    localservice::LocalService::Options options;
    options.people = true;
    return options;
  }

  // The newest pondle of the service's world; the caller holds its lock.
  static nlohmann::json* newestPondle(localservice::LocalService& service) {
    nlohmann::json* latest = nullptr;
    for (auto& pondle : service.world().pondles)
      if (latest == nullptr || pondle.value("created_at", "") > latest->value("created_at", "")) latest = &pondle;
    return latest;
  }

  // Starts the program on `service`, closes the sign-in and reads the Home
  // tab's Latest feed as a screen reader does: 25 rows, the selected one
  // starting with `start`. Then quits.
  void expectLatestReads(localservice::LocalService& service, std::string const& start) {
    AppProgram program(TALVORO_PROGRAM, home.path(),
                       {"TALVORO_ENV=local", "TALVORO_API_URL=" + service.api.url(),
                        "TALVORO_SUPABASE_URL=" + service.auth.url(), "TALVORO_REALTIME_URL=" + service.realtime.url()});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForLog("talvoro desktop starting (local)"));
    dismissSignIn(program);

    char const* probe = std::getenv("TALVORO_ATSPI_PROBE");
    ASSERT_NE(probe, nullptr);
    std::string const output = (home.path() / "probe.txt").string();
    bool const read = talvoro::testing::shell(std::string("/usr/bin/python3 '") + probe + "' " +
                                              std::to_string(program.id()) + " Latest 25 '" + start + "*' > " +
                                              output + " 2>&1");
    EXPECT_TRUE(read) << talvoro::testing::slurp(output);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitForExit(), 0) << program.log();
  }

  static inline talvoro::testing::TempDir* keyringHome = nullptr;
  talvoro::testing::TempDir home;
  localservice::ApiServer api{localservice::ApiServer::Options{"127.0.0.1", 0, true, {}}};
  localservice::AuthServer auth{localservice::AuthServer::Options{"127.0.0.1", 0, true, {}, 3600}};
  localservice::RealtimeServer realtime;
};

TEST_F(AppProcessTest, ANewUserSignsInByCodeAndTheNextStartRestoresTheSession) {
  {
    auto program = start();
    ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
    ASSERT_FALSE(program->focusWindow(kSignIn).empty()) << program->log();
    ASSERT_TRUE(AppProgram::type("ada@example.com"));
    ASSERT_TRUE(AppProgram::keys("Return"));
    ASSERT_TRUE(program->waitForSpeech("Link sent to ada@example.com")) << program->log();
    // From the e-mail box past the send button to the code box.
    ASSERT_TRUE(AppProgram::keys("Tab Tab"));
    ASSERT_TRUE(AppProgram::type(localservice::kPeopleSignInCode));
    ASSERT_TRUE(AppProgram::keys("Return"));
    ASSERT_TRUE(program->waitForSpeech("Signed in as ada@example.com")) << program->log();

    bool sawClient = false;
    ASSERT_TRUE(talvoro::testing::waitFor([&] {
      for (auto const& r : api.requests())
        if (r.path == "/reaction-types" && r.header("X-Client") == "desktop/0.4.10 (linux)") sawClient = true;
      return sawClient;
    }));

    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
    std::vector<std::string> expected{"exit: started"};
    for (char const* step : {"pictures", "sounds", "hangout", "live room", "playback", "realtime", "executor",
                             "reports", "services"})
      expected.push_back(std::string("exit: ") + step);
    expected.push_back("exit: steps done");
    EXPECT_EQ(exitLines(program->log()), expected);
  }
  std::filesystem::remove(home.path() / ".local/share/Talvoro/logs/talvoro.log");
  {
    auto program = start();
    ASSERT_TRUE(program->waitForSpeech("Signed in as ada@example.com")) << program->log();
    EXPECT_FALSE(program->windowShown(kSignIn));
    // The window's first line comes before the rest of start-up (the other
    // tabs, the media controls), and nothing has loaded the audio stack,
    // the update package reader or the sign-in's loopback server.
    ASSERT_TRUE(program->waitForLog("app: start-up finished")) << program->log();
    auto const log = program->log();
    EXPECT_LT(log.find("Signed in as ada@example.com"), log.find("app: start-up finished")) << log;
    auto const maps = talvoro::testing::slurp("/proc/" + std::to_string(program->id()) + "/maps");
    for (char const* library : {"libavformat", "libavcodec", "libSDL2", "libopusfile", "libtalvoro_audio_codecs",
                                "libplatform_audio_sdl", "libaudio_spatial_decoders", "libaudio_spatial_rays", "libembree3",
                                "libzip.so", "libbz2.so", "libcpp-httplib", "libopus.so", "libopusenc",
                                "libsonic"})
      EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at start";
    // The media controls came with the rest.
    EXPECT_NE(maps.find("libplatform_mpris_bus"), std::string::npos);
    program->signal(SIGINT);
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
  }
  // Speech on automatic with no speech-dispatcher to be had (this home's
  // configuration refuses to start one): the session, read while the window
  // was being made, is said as the window maps, before the link has found
  // that out; the silent back end still gets the line, which was lost.
  std::filesystem::remove(home.path() / ".local/share/Talvoro/logs/talvoro.log");
  talvoro::testing::writeFile(home.path() / ".config/Talvoro/Talvoro.conf", "[Announcements]\n");
  {
    auto program = start();
    ASSERT_TRUE(program->waitForSpeech("Signed in as ada@example.com")) << program->log();
    EXPECT_NE(program->log().find("speech is off until it answers"), std::string::npos) << program->log();
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
  }
}

// A person trying the program meets the Home tab's Latest feed, read the way
// a screen reader reads it: a page of rows with the newest pondle selected.
TEST_F(AppProcessTest, TheHomeTabListsTheLatestPondles) {
  localservice::LocalService people{peopleWorld()};
  std::string newest;
  {
    std::lock_guard lock(people.world().mutex);
    nlohmann::json const* latest = newestPondle(people);
    ASSERT_NE(latest, nullptr);
    newest = (*latest)["author"].value("full_name", "") + ": " + latest->value("title", "");
  }
  expectLatestReads(people, newest);
}

// Under the C locale every label still reads in full, whatever made it: the
// feed's "Actions…" button was once empty on screen and to a screen reader.
TEST_F(AppProcessTest, LabelsBeyondAsciiReadInFullUnderTheCLocale) {
  auto program = start(TALVORO_PROGRAM, {"LANG=C", "LC_ALL=", "LC_CTYPE=", "LC_MESSAGES="});
  ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
  dismissSignIn(*program);
  char const* probe = std::getenv("TALVORO_ATSPI_PROBE");
  ASSERT_NE(probe, nullptr);
  std::string const output = (home.path() / "probe.txt").string();
  bool const read = talvoro::testing::shell(
      std::string("/usr/bin/python3 '") + probe + "' " + std::to_string(program->id()) +
      " --window 'button: Actions\u2026' 'menu item: New pondle\u2026' 'menu item: Search\u2026' "
      "'menu item: 1.5\u00d7' > " + output + " 2>&1");
  EXPECT_TRUE(read) << talvoro::testing::slurp(output);
  program->signal(SIGTERM);
  EXPECT_EQ(program->waitForExit(), 0) << program->log();
}

// Without speech-dispatcher (this home's configuration refuses to start it)
// and speech output on automatic, the first text to say finds it missing:
// the program speaks through the silent back end and its status line says
// so. Set to silent, nothing tries to start it.
TEST_F(AppProcessTest, WithoutSpeechDispatcherTheStatusLineSaysSpeechIsOff) {
  talvoro::testing::writeFile(home.path() / ".config/Talvoro/Talvoro.conf", "[Announcements]\n");
  auto program = start();
  ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
  ASSERT_FALSE(program->focusWindow(kSignIn).empty()) << program->log();
  ASSERT_TRUE(AppProgram::type("ada@example.com"));
  ASSERT_TRUE(AppProgram::keys("Return"));
  char const* probe = std::getenv("TALVORO_ATSPI_PROBE");
  ASSERT_NE(probe, nullptr);
  std::string const output = (home.path() / "probe.txt").string();
  bool const read = talvoro::testing::shell(std::string("/usr/bin/python3 '") + probe + "' " +
                                            std::to_string(program->id()) +
                                            " --window 'status: Speech is off: speech-dispatcher could not start.' > " +
                                            output + " 2>&1");
  EXPECT_TRUE(read) << talvoro::testing::slurp(output);
  auto const log = program->log();
  auto const first = log.find("speech is off until it answers");
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find("speech is off until it answers", first + 1), std::string::npos) << "said once";
  dismissSignIn(*program);
  program->signal(SIGTERM);
  EXPECT_EQ(program->waitForExit(), 0) << program->log();
}

// Beside a speech-dispatcher that accepts and never answers (as the one
// libspeechd started without a sound device did) or one that crawls, with
// speech output on automatic: the program signs in, answers a screen reader
// and its window closes on SIGTERM within 5 s. It once hung for good at
// "Checking the code…", deaf to the accessibility bus and to SIGTERM.
class BesideABadSpeechDaemonTest : public AppProcessTest {
 protected:
  void signInAndQuit(std::optional<std::chrono::milliseconds> answerAfter) {
    talvoro::testing::TempDir scratch;
    talvoro::testing::FakeSpeechDaemon daemon(scratch.path() / "speechd.sock", answerAfter);
    ASSERT_TRUE(daemon.listening());
    talvoro::testing::writeFile(home.path() / ".config/Talvoro/Talvoro.conf", "[Announcements]\n");
    auto program = start(TALVORO_PROGRAM, {"SPEECHD_ADDRESS=" + daemon.address()});
    ASSERT_FALSE(program->focusWindow(kSignIn).empty()) << program->log();
    ASSERT_TRUE(AppProgram::type("ada@example.com"));
    ASSERT_TRUE(AppProgram::keys("Return"));
    EXPECT_TRUE(read(*program, "--text Status 'Link sent to ada@example.com. Open it in a browser on this computer, "
                               "or type the 6-digit code from the email.'"))
        << talvoro::testing::slurp(output());
    ASSERT_TRUE(AppProgram::keys("Tab Tab"));
    ASSERT_TRUE(AppProgram::type(localservice::kPeopleSignInCode));
    ASSERT_TRUE(AppProgram::keys("Return"));
    ASSERT_TRUE(talvoro::testing::waitFor([&] { return !program->windowShown(kSignIn); })) << program->log();
    EXPECT_TRUE(read(*program, "--window 'status: Signed in as ada@example.com, Live updates on'"))
        << talvoro::testing::slurp(output());
    EXPECT_TRUE(read(*program, "Latest 4 '*'")) << talvoro::testing::slurp(output());
    EXPECT_GE(daemon.connections(), 1) << "the program never spoke to the daemon";

    program->signal(SIGTERM);
    EXPECT_TRUE(talvoro::testing::waitFor([&] { return !program->windowShown("Talvoro"); }, 5s)) << program->log();
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
  }

  std::string output() const { return (home.path() / "probe.txt").string(); }
  bool read(AppProgram& program, std::string const& args) const {
    char const* probe = std::getenv("TALVORO_ATSPI_PROBE");
    return probe != nullptr && talvoro::testing::shell(std::string("/usr/bin/python3 '") + probe + "' " +
                                                       std::to_string(program.id()) + " " + args + " > " + output() +
                                                       " 2>&1");
  }
};

TEST_F(BesideABadSpeechDaemonTest, ADaemonThatNeverAnswers) { signInAndQuit(std::nullopt); }

TEST_F(BesideABadSpeechDaemonTest, ADaemonThatAnswersEachCommandAfterThreeSeconds) { signInAndQuit(3000ms); }

// Beside a speech-dispatcher that fails while taking a text, as one that
// crashes or runs out of memory does, with speech output on automatic: the
// program stays up, says once that speech is off, speaks through the silent
// back end, and ends on SIGTERM. Before, libspeechd ended it (status 139) a
// second after the first text, or it crashed at quit.
class BesideAFailingSpeechDaemonTest : public BesideABadSpeechDaemonTest {
 protected:
  void staysUpAndQuits(talvoro::testing::FakeSpeechDaemon::Fault fault) {
    talvoro::testing::TempDir scratch;
    talvoro::testing::FakeSpeechDaemon daemon(scratch.path() / "speechd.sock", fault,
                                              talvoro::testing::FakeSpeechDaemon::At::speak, false);
    ASSERT_TRUE(daemon.listening());
    talvoro::testing::writeFile(home.path() / ".config/Talvoro/Talvoro.conf", "[Announcements]\n");
    // Nothing real is started in its place.
    auto program = start(TALVORO_PROGRAM, {"SPEECHD_ADDRESS=" + daemon.address(), "SPEECHD_CMD=/bin/false"});
    ASSERT_FALSE(program->focusWindow(kSignIn).empty()) << program->log();
    ASSERT_TRUE(AppProgram::type("ada@example.com"));
    ASSERT_TRUE(AppProgram::keys("Return"));
    ASSERT_TRUE(talvoro::testing::waitFor([&] { return daemon.faults() > 0; }, 15s)) << program->log();
    // Real time: the program is a process of its own, whose clock no test can move.
    auto const until = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < until) {
      ASSERT_TRUE(program->running()) << program->log();
      std::this_thread::sleep_for(100ms);
    }
    auto const log = program->log();
    EXPECT_NE(log.find("prism: using silent"), std::string::npos) << log;
    auto const first = log.find("speech is off until it answers");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("speech is off until it answers", first + 1), std::string::npos) << "said once";
    EXPECT_TRUE(read(*program, "--window 'status: Speech is off: speech-dispatcher could not start.'"))
        << talvoro::testing::slurp(output());

    program->signal(SIGTERM);
    EXPECT_TRUE(talvoro::testing::waitFor([&] { return !program->windowShown("Talvoro"); }, 5s)) << program->log();
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
  }
};

using Fault = talvoro::testing::FakeSpeechDaemon::Fault;
TEST_F(BesideAFailingSpeechDaemonTest, ADaemonThatDies) { staysUpAndQuits(Fault::diesThere); }
TEST_F(BesideAFailingSpeechDaemonTest, ADaemonThatHangsUpMidAnswer) { staysUpAndQuits(Fault::hangsUpMidAnswer); }
TEST_F(BesideAFailingSpeechDaemonTest, ADaemonThatAnswersGarbage) { staysUpAndQuits(Fault::answersGarbage); }
TEST_F(BesideAFailingSpeechDaemonTest, ADaemonThatStallsHalfWayThroughALine) { staysUpAndQuits(Fault::stalls); }
TEST_F(BesideAFailingSpeechDaemonTest, ADaemonThatSendsEndlessLines) { staysUpAndQuits(Fault::endlessLines); }

// The X window that holds `window` straight under the root: the window
// manager's frame around it. Empty when there is none.
std::string underRoot(std::string window, std::filesystem::path const& scratch) {
  std::regex const root(R"(Root window id: (0x[0-9a-f]+))"), parent(R"(Parent window id: (0x[0-9a-f]+))");
  for (int depth = 0; depth < 10 && !window.empty(); ++depth) {
    auto const file = scratch / "tree.txt";
    if (!talvoro::testing::shell("xwininfo -tree -id " + window + " > '" + file.string() + "' 2>/dev/null")) return {};
    std::string const tree = talvoro::testing::slurp(file);
    std::smatch r, p;
    if (!std::regex_search(tree, r, root) || !std::regex_search(tree, p, parent)) return {};
    if (p[1] == r[1]) return std::to_string(std::stoul(window, nullptr, 0));
    window = p[1];
  }
  return {};
}

// Whether the display shows `upper` above `lower` (each a top-level window).
bool stackedAbove(std::string const& upper, std::string const& lower, std::filesystem::path const& scratch) {
  std::string const a = underRoot(upper, scratch), b = underRoot(lower, scratch);
  auto const file = scratch / "stack.txt";
  if (a.empty() || b.empty() || !talvoro::testing::shell("xwininfo -root -children > '" + file.string() + "'"))
    return false;
  // The root's children, topmost first.
  std::string const list = talvoro::testing::slurp(file);
  std::regex const child(R"(\n\s+(0x[0-9a-f]+) )");
  for (std::sregex_iterator it(list.begin(), list.end(), child), end; it != end; ++it) {
    std::string const id = std::to_string(std::stoul((*it)[1].str(), nullptr, 16));
    if (id == a) return true;
    if (id == b) return false;
  }
  return false;
}

// Under a window manager the sign-in window is a dialog of the main window,
// above it, and the main window is not brought forward over it: a screen
// reader announced the main window again, and the dialog lay hidden behind.
TEST_F(AppProcessTest, TheSignInDialogStaysAboveTheMainWindowUnderAWindowManager) {
  if (!talvoro::testing::WindowManager::installed()) GTEST_SKIP() << "no window manager installed (package twm)";
  talvoro::testing::WindowManager manager(home.path());
  ASSERT_TRUE(manager.running());
  // No window under the pointer: this window manager gives the keyboard to
  // the window under it, and here only the program may move it.
  ASSERT_TRUE(talvoro::testing::shell("xdotool mousemove 1279 1023"));
  char const* probe = std::getenv("TALVORO_ATSPI_PROBE");
  ASSERT_NE(probe, nullptr);
  std::string const output = (home.path() / "probe.txt").string();
  auto const windowsRead = [&](AppProgram& program, std::string const& expected) {
    return talvoro::testing::shell(std::string("/usr/bin/python3 '") + probe + "' " + std::to_string(program.id()) +
                                   " --windows " + expected + " > " + output + " 2>&1");
  };

  auto program = start();
  ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
  std::string const dialog = program->windowId(kSignIn);
  std::string const main = program->windowId("Talvoro");
  ASSERT_FALSE(dialog.empty());
  ASSERT_FALSE(main.empty());
  // The main window's first focus waits for the dialog; a focus move that
  // brought it forward would do so within moments.
  std::this_thread::sleep_for(1s);
  EXPECT_TRUE(stackedAbove(dialog, main, home.path())) << "the dialog lies behind the main window";
  EXPECT_TRUE(windowsRead(*program, "'dialog: Sign in to Talvoro' 'frame: Talvoro'")) << talvoro::testing::slurp(output);

  dismissSignIn(*program);
  // Chosen from the menu, the dialog comes up above the window again.
  ASSERT_FALSE(program->focusWindow("Talvoro").empty());
  ASSERT_TRUE(AppProgram::keys("alt+f i"));
  std::string const again = program->windowId(kSignIn);
  ASSERT_FALSE(again.empty());
  EXPECT_TRUE(stackedAbove(again, main, home.path()));
  EXPECT_TRUE(windowsRead(*program, "'dialog: Sign in to Talvoro*'")) << talvoro::testing::slurp(output);
  dismissSignIn(*program);
  program->signal(SIGTERM);
  EXPECT_EQ(program->waitForExit(), 0) << program->log();
}

// A title and a name from the service that hide a right-to-left override,
// isolates and a terminal escape are read as they are stored: "A<RLO>gnp.exe"
// would be shown and spoken as "Aexe.png".
TEST_F(AppProcessTest, HiddenCharactersOfServerTextNeverReachTheRows) {
  localservice::LocalService people{peopleWorld()};
  {
    std::lock_guard lock(people.world().mutex);
    nlohmann::json* latest = newestPondle(people);
    ASSERT_NE(latest, nullptr);
    (*latest)["title"] = "A\u202Egnp.exe\u2069";
    (*latest)["author"]["full_name"] = "Eve\u2066\u001B[2J";
  }
  expectLatestReads(people, "Eve[2J: Agnp.exe in ");
}

// The preferences and the log are the user's alone, also when an earlier
// version left them open to others.
TEST_F(AppProcessTest, PreferencesAndLogAreReadableByTheUserAlone) {
  auto const mode = [](std::filesystem::path const& path) {
    return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
  };
  auto const config = home.path() / ".config/Talvoro";
  std::filesystem::permissions(config, std::filesystem::perms(0755));
  std::filesystem::permissions(config / "Talvoro.conf", std::filesystem::perms(0644));
  auto program = start();
  ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
  using std::filesystem::perms;
  EXPECT_EQ(mode(config), perms(0700));
  EXPECT_EQ(mode(config / "Talvoro.conf"), perms(0600));
  auto const data = home.path() / ".local/share/Talvoro";
  EXPECT_EQ(mode(data), perms(0700));
  EXPECT_EQ(mode(data / "logs"), perms(0700));
  EXPECT_EQ(mode(program->logFile()), perms(0600));
}

// Log-out or Ctrl+C in the console ends the program whatever dialog is open:
// the dialog closes and shut-down runs as for File, Exit. Over the sign-in
// dialog the program once stayed until it was killed.
TEST_F(AppProcessTest, ASignalClosesTheOpenDialogAndEndsTheProgram) {
  struct Case {
    char const* name;
    int signal;
    bool messageBox;
  } const cases[] = {
      {"SIGTERM over the sign-in dialog", SIGTERM, false},
      {"SIGINT over the sign-in dialog", SIGINT, false},
      {"SIGTERM over a message box over the window", SIGTERM, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home.path() / ".local/share/Talvoro/logs/talvoro.log");
    auto program = start();
    ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
    if (c.messageBox) {
      dismissSignIn(*program);
      ASSERT_FALSE(program->focusWindow("Talvoro").empty());
      ASSERT_TRUE(AppProgram::keys("alt+h a"));
      ASSERT_FALSE(program->windowId("About Talvoro").empty()) << program->log();
    } else {
      ASSERT_FALSE(program->windowId(kSignIn).empty()) << program->log();
    }
    program->signal(c.signal);
    // Shut-down starts at once; the whole exit is waited for longer, since
    // under the sanitizers the leak check at exit alone can take seconds.
    EXPECT_TRUE(program->waitForLog("exit: started", 5s)) << program->log();
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
    EXPECT_TRUE(program->logged("exit: steps done")) << program->log();
    EXPECT_FALSE(program->logged("the request to quit was refused")) << program->log();
  }
}

// Signals that follow the first, while the dialogs close or during the
// shut-down steps, neither start a second quit nor end the process where it
// stands: the exit runs to its end with status 0.
TEST_F(AppProcessTest, MoreSignalsWhileQuittingChangeNothing) {
  for (bool const dialogOpen : {true, false}) {
    SCOPED_TRACE(dialogOpen ? "over the sign-in dialog" : "over the main window");
    std::filesystem::remove(home.path() / ".local/share/Talvoro/logs/talvoro.log");
    // The executor step takes two seconds: room for the late signals.
    auto program = start(TALVORO_PROGRAM_UNDER_TEST, {"TALVORO_TEST_HANG=executor-briefly"});
    ASSERT_TRUE(program->waitForLog("talvoro desktop starting (local)"));
    if (dialogOpen) {
      ASSERT_FALSE(program->windowId(kSignIn).empty()) << program->log();
    } else {
      dismissSignIn(*program);
    }
    program->signal(SIGTERM);
    program->signal(SIGINT);
    program->signal(SIGTERM);
    bool const started = program->waitForLog("exit: started", 5s);
    EXPECT_TRUE(started) << program->log();
    if (!started) continue;
    program->signal(SIGTERM);
    program->signal(SIGINT);
    EXPECT_EQ(program->waitForExit(), 0) << program->log();
    EXPECT_TRUE(program->logged("exit: steps done")) << program->log();
    auto const log = program->log();
    EXPECT_EQ(log.find("exit: started"), log.rfind("exit: started")) << log;
  }
}

// A shut-down that hangs cannot keep the process: the watchdog names where.
TEST_F(AppProcessTest, AHungShutDownEndsWithStatusOneNamingTheStep) {
  struct Case {
    char const* hang;
    char const* step;
  } const cases[] = {{"executor", "executor"}, {"teardown", "wx teardown"}};
  for (auto const& c : cases) {
    std::filesystem::remove(home.path() / ".local/share/Talvoro/logs/talvoro.log");
    auto program = start(TALVORO_PROGRAM_UNDER_TEST, {"TALVORO_TEST_EXIT_TIMEOUT=1", std::string("TALVORO_TEST_HANG=") + c.hang});
    dismissSignIn(*program);
    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 1) << program->log();
    EXPECT_TRUE(program->logged(std::string("[error] exit: still in \"") + c.step + "\" after 1 s; ending the process"))
        << program->log();
  }
}

// A start that finds an update cut off halfway hands it to the installer and
// ends at once: no shut-down steps run, and reporting, already started, ends
// with the program instead of leaving its thread behind (which would end in
// std::terminate rather than a plain exit).
TEST_F(AppProcessTest, AStartEndedAtTheUpdateStepExitsWithoutShutDownSteps) {
  namespace fs = std::filesystem;
  auto const prefix = home.path() / "opt" / "talvoro";
  fs::create_directories(prefix / "bin");
  fs::copy_file(TALVORO_PROGRAM_UNDER_TEST, prefix / "bin" / "talvoro");
  // The installer stand-in notes how it was started.
  auto const handedOver = home.path() / "installer.txt";
  talvoro::testing::writeFile(prefix / "bin" / "brixupdate-apply",
                              "#!/bin/sh\necho \"$@\" > '" + handedOver.string() + "'\n");
  fs::permissions(prefix / "bin" / "brixupdate-apply", fs::perms::owner_all, fs::perm_options::add);

  brixupdate::Journal journal;
  journal.id = "a1";
  journal.app = "talvoro";
  journal.from = "0.4.9";
  journal.to = "0.4.10";
  journal.state = brixupdate::JournalState::swapping;
  journal.executable = "bin/talvoro";
  journal.package = std::string(64, 'c');
  auto const journalFile = brixupdate::Workspace::forInstall(prefix, brixupdate::Layout::folder).journal();
  fs::create_directories(journalFile.parent_path());
  talvoro::testing::writeFile(journalFile, brixupdate::toJson(journal));

  auto program = start((prefix / "bin" / "talvoro").string(), {"TALVORO_TEST_REPORT_DSN=http://key@127.0.0.1:9/1"});
  // wxWidgets ends with -1 when start-up returns false.
  EXPECT_EQ(program->waitForExit(), 255) << program->log();
  EXPECT_TRUE(talvoro::testing::waitFor([&] {
    return talvoro::testing::slurp(handedOver).find("--repair") != std::string::npos;
  })) << program->log();
  EXPECT_TRUE(program->logged("talvoro desktop starting (local)")) << program->log();
  EXPECT_TRUE(fs::is_directory(home.path() / ".local/share/Talvoro/sentry")) << "reporting had started";
  EXPECT_FALSE(program->logged("exit: started")) << program->log();
}

}  // namespace
}  // namespace talvoro::app
