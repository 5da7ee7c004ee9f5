// The compose window the way a screen reader finds it: every labelled control
// by its label, and the text of the "Audio" box, read over the accessibility bus.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/ui/compose_fixture.h"

// POSIX leaves it to the program to declare this. The probe is given the same environment, and
// with it the same session.
extern char** environ;

namespace talvoro::ui::testing {
namespace {

// The status stays -1 unless the probe exited by itself: also when it could not be started or was
// killed.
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
  // The list holds bare pointers into pid and expected, which both outlive the spawn, and it has
  // to end with a null pointer.
  std::vector<char const*> argv{"/usr/bin/python3", script, "--window", pid.c_str()};
  for (auto const& line : expected) argv.push_back(line.c_str());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The actions run in the order they are added, so standard output is opened on the file before
  // standard error is made a copy of it. Both then land in one text for the failure message.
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
  // WNOHANG makes the call return 0 at once while the probe runs. A blocking wait would stop the
  // window from answering the probe's questions, and both would hang.
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      // This second wait does block, but only until the kill takes effect, and it collects the
      // child so that no zombie is left.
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
  // Appended, so that the note about a timeout stays in front of whatever the probe had written.
  result.output += all.str();
  return result;
}

TEST_F(ComposeTest, AScreenReaderFindsEveryLabelledControlAndReadsTheAudioBox) {
  open();
  view().textboxes.at("title")->ChangeValue("Morning walk");
  auto const result = probeWindow({"choice: Audio from", "text: Title = Morning walk", "choice: Post to",
                                   "choice: Who can see it", "text: Audio = No audio yet", "button: Publish"},
                                  [this] { settle(10ms); });
  EXPECT_EQ(result.status, 0) << result.output;
}

}  // namespace
}  // namespace talvoro::ui::testing
