// Closing the main window under a real window manager: the window is
// iconized, so the task bar and Alt+Tab still reach it, and coming back
// gives the focus to the control that had it. A bare virtual display has no
// window manager and ignores iconizing, so this starts a small one.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string_view>

#include "tests/app/main/main_frame_fixture.h"
#include "tests/app/main/wm_frame.h"

extern char** environ;

namespace talvoro::app {
namespace {

using namespace std::chrono_literals;
using testing::MainFrameTest;

char const* const kWindowManager = "/usr/bin/twm";

// A window manager on the test's display for as long as it lives.
class WindowManager {
 public:
  explicit WindowManager(std::filesystem::path const& folder) {
    auto const rc = (folder / "twmrc").string();
    // New windows are placed at once instead of waiting for a click; the
    // virtual display has only its built-in fonts.
    std::ofstream(rc) << "RandomPlacement\nNoGrabServer\n"
                         "TitleFont \"fixed\"\nResizeFont \"fixed\"\nMenuFont \"fixed\"\n"
                         "IconFont \"fixed\"\nIconManagerFont \"fixed\"\n";
    std::vector<char const*> argv{kWindowManager, "-f", rc.c_str(), nullptr};
    // In the C locale it asks for no fonts the display lacks.
    std::vector<std::string> env{"LC_ALL=C"};
    for (char** e = environ; *e != nullptr; ++e)
      if (std::string_view(*e).rfind("LC_ALL=", 0) != 0) env.emplace_back(*e);
    std::vector<char const*> envp;
    for (auto const& e : env) envp.push_back(e.c_str());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()),
                    const_cast<char* const*>(envp.data())) != 0)
      pid = 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~WindowManager() {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid = 0;
};

TEST_F(MainFrameTest, ClosingIconizesUnderAWindowManagerAndComingBackRestoresTheFocus) {
  if (!std::filesystem::exists(kWindowManager)) GTEST_SKIP() << "no window manager installed (package twm)";
  WindowManager manager(dir.path());
  ASSERT_TRUE(manager.running());
  open();
  ASSERT_TRUE(settleUntil([&] { return talvoro::testing::inWindowManagerFrame(frame->GetHandle()); }, 10s)) << "the window manager never took the window";

  wxWindow* control = frame->tabs();
  control->SetFocus();
  ASSERT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == control; }));
  quiet();

  frame->Close();  // the close box
  ASSERT_TRUE(settleUntil([&] { return frame->IsIconized(); }));
  EXPECT_EQ(said(), std::vector<std::string>{"Talvoro is still running. Alt+Tab brings it back."});
  EXPECT_TRUE(frame->IsShown());

  frame->showFromTray();
  ASSERT_TRUE(settleUntil([&] { return !frame->IsIconized(); }));
  EXPECT_TRUE(settleUntil([&] { return wxWindow::FindFocus() == control; }));
}

}  // namespace
}  // namespace talvoro::app
