// The program run as a person runs it: its own process under the test's X
// display and session bus, against the local service, with a home folder of
// its own. Keys are typed through the X server; what it says is read from
// its log, where the silent speech back-end writes every line: its home's
// speech-dispatcher configuration refuses to start the daemon, unless the
// test points the program at a speech-dispatcher of its own.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/speech_dispatcher.h"

extern char** environ;

namespace talvoro::testing {

inline std::string slurp(std::filesystem::path const& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Polls until `done` holds or the time is up.
inline bool waitFor(std::function<bool()> const& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto const until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Runs a shell command line; true on exit status 0.
inline bool shell(std::string const& line) { return std::system(line.c_str()) == 0; }

class AppProgram {
 public:
  AppProgram(std::string executable, std::filesystem::path home, std::vector<std::string> extraEnv)
      : home(std::move(home)) {
    std::vector<std::string> env;
    // A variable the test sets replaces the inherited one.
    auto setHere = [&extraEnv](std::string const& entry) {
      for (auto const& e : extraEnv)
        if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
      return false;
    };
    for (char** e = environ; *e != nullptr; ++e) {
      std::string const entry = *e;
      if (entry.starts_with("HOME=") || entry.starts_with("XDG_DATA_HOME=") ||
          entry.starts_with("XDG_CONFIG_HOME=") || entry.starts_with("XDG_CACHE_HOME=") ||
          entry.starts_with("NO_AT_BRIDGE=") || entry.starts_with("SPEECHD_ADDRESS=") || setHere(entry))
        continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + this->home.string());
    bool const ownSpeech = std::any_of(extraEnv.begin(), extraEnv.end(),
                                       [](std::string const& e) { return e.starts_with("SPEECHD_ADDRESS="); });
    if (!ownSpeech) {
      auto const socket = this->home / "speechd.sock";
      writeSpeechDispatcherConfig(this->home / ".config", socket, this->home / "speech-logs", "/bin/true", true);
      env.push_back("SPEECHD_ADDRESS=unix_socket:" + socket.string());
    }
    for (auto& e : extraEnv) env.push_back(std::move(e));
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string output = (this->home / "output.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {executable.data(), nullptr};
    if (posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~AppProgram() {
    if (running()) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  AppProgram(AppProgram const&) = delete;
  AppProgram& operator=(AppProgram const&) = delete;

  pid_t id() const { return pid; }
  bool started() const { return pid > 0; }

  std::filesystem::path logFile() const { return home / ".local/share/Talvoro/logs/talvoro.log"; }
  std::string log() const { return slurp(logFile()); }
  bool logged(std::string const& piece) const { return log().find(piece) != std::string::npos; }
  bool waitForLog(std::string const& piece, std::chrono::milliseconds limit = std::chrono::seconds(15)) const {
    return waitFor([&] { return logged(piece); }, limit);
  }
  // A line the speech back-end was given.
  bool waitForSpeech(std::string const& start, std::chrono::milliseconds limit = std::chrono::seconds(15)) const {
    return waitForLog("speech: silent: " + start, limit) || waitForLog("speech: silent (interrupt): " + start, {});
  }

  bool running() {
    if (status) return false;
    int s = 0;
    if (waitpid(pid, &s, WNOHANG) == pid) status = s;
    return !status;
  }
  // The exit status, or nothing when the process still runs after `limit`.
  // The limit only guards against a hang: under the sanitizers on a busy
  // machine the leak check at exit alone can take ten seconds.
  std::optional<int> waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(40)) {
    waitFor([&] { return !running(); }, limit);
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
  }
  void signal(int number) const { kill(pid, number); }

  // The program's window with this title, focused for typing; empty when it
  // does not show within `seconds`.
  std::string focusWindow(std::string const& title, int seconds = 15) const {
    std::string const window = windowId(title, seconds);
    if (window.empty()) return {};
    // Without a window manager the pointer decides where keys go.
    shell("xdotool windowfocus --sync " + window + " mousemove --window " + window + " 30 30");
    return window;
  }
  // The id of the program's shown window with this title, once it shows;
  // empty when it does not within `seconds`.
  std::string windowId(std::string const& title, int seconds = 15) const {
    std::string const file = (home / "window.txt").string();
    if (!shell("timeout " + std::to_string(seconds) + " xdotool search --all --sync --onlyvisible --pid " +
               std::to_string(pid) + " --name '^" + title + "$' > " + file + " 2>/dev/null"))
      return {};
    std::string window = slurp(file);
    if (auto const end = window.find('\n'); end != std::string::npos) window.resize(end);
    return window;
  }
  bool windowShown(std::string const& title) const {
    return shell("xdotool search --all --onlyvisible --pid " + std::to_string(pid) + " --name '^" + title +
                 "$' >/dev/null 2>&1");
  }
  static bool type(std::string const& text) { return shell("xdotool type --delay 30 '" + text + "'"); }
  static bool keys(std::string const& names) { return shell("xdotool key --delay 60 " + names); }

 private:
  std::filesystem::path home;
  pid_t pid = -1;
  std::optional<int> status;
};

}  // namespace talvoro::testing
