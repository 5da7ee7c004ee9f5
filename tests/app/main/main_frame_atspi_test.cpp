// The main window the way a screen reader finds it: the page tabs with their
// counts, the status line and the player bar's controls, read over the
// accessibility bus.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/app/main/main_frame_fixture.h"

extern char** environ;

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

struct ProbeResult {
  int status = -1;
  std::string output;
};

// Runs the probe on this process and keeps the window answering the bus until it ends.
ProbeResult probeWindow(std::vector<std::string> const& expected, std::function<void()> const& pumpAll) {
  char const* script = std::getenv("TALVORO_ATSPI_PROBE");
  EXPECT_NE(script, nullptr);
  talvoro::testing::TempDir dir;
  std::string const outPath = (dir.path() / "probe.txt").string();
  std::string const pid = std::to_string(getpid());
  std::vector<char const*> argv{"/usr/bin/python3", script, "--window", pid.c_str()};
  for (auto const& line : expected) argv.push_back(line.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t child = 0;
  ProbeResult result;
  int const spawned = posix_spawn(&child, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    result.output = "could not start the probe";
    return result;
  }
  auto const deadline = std::chrono::steady_clock::now() + 40s;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.output = "probe timed out. ";
      break;
    }
    pumpAll();
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(outPath);
  std::stringstream all;
  all << in.rdbuf();
  result.output += all.str();
  return result;
}

TEST_F(MainFrameTest, AScreenReaderReadsTheTabsWithTheirCountsAndTheStatusLine) {
  api.setSummary({.activeHangouts = 1, .unreadNotifications = 2, .unreadMessages = 1});
  open();
  services.signIn("u-ann");
  ASSERT_TRUE(settleUntil([&] { return tabText(MainFrame::Tab::Notifications) == "Notifications (2)"; }));
  auto const result = probeWindow({"tab: Home", "tab: Messages (1)", "tab: Hangouts (1)", "tab: Notifications (2)",
                                   "status: Signed in as a@b.c"},
                                  [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
}

TEST_F(MainFrameTest, AScreenReaderFindsThePlayerBarsControlsByName) {
  open();
  sdk::models::Pondle pondle;
  pondle.public_id = "p-1";
  pondle.title = "Morning by the lake";
  pondle.author.id = "u-ann";
  pondle.author.username = "ann";
  services.playback->play(pondle);
  ui::PlayerBar* bar = frame->player();
  ASSERT_TRUE(settleUntil([&] { return bar->IsShown(); }));
  std::string const button = "button: " + bar->initialFocus()->GetLabel().utf8_string();
  auto const result = probeWindow({button, "slider: Position", "slider: Volume"}, [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace talvoro::app
