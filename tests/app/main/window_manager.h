// A small window manager (twm) on the test's display for as long as the
// object lives: a bare virtual display stacks, focuses and iconizes windows
// as no desktop does, so tests of those start one.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace talvoro::testing {

inline char const* const kWindowManager = "/usr/bin/twm";

class WindowManager {
 public:
  // `folder` keeps its configuration.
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
  WindowManager(WindowManager const&) = delete;
  WindowManager& operator=(WindowManager const&) = delete;

  static bool installed() { return std::filesystem::exists(kWindowManager); }
  bool running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid = 0;
};

}  // namespace talvoro::testing
