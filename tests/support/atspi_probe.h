// Runs the accessibility probe (tests/kit/atspi_probe.py, named by the
// TALVORO_ATSPI_PROBE variable) on this process while the test keeps its GUI
// answering the accessibility bus.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace talvoro::testing {

struct ProbeResult {
  int status = -1;
  std::string output;
};

// `arguments` follow the process id: a list's name, its row count and the
// selected row's text; "--text", a text box's name and its whole text; or
// "--window" and the lines expected among what the windows show. `pumpAll`
// keeps the GUI answering while the probe runs.
inline ProbeResult runProbe(std::vector<std::string> const& arguments, std::function<void()> const& pumpAll) {
  char const* script = std::getenv("TALVORO_ATSPI_PROBE");
  EXPECT_NE(script, nullptr);
  if (script == nullptr) return {};
  TempDir dir;
  std::string const outPath = (dir.path() / "probe.txt").string();
  std::string const pid = std::to_string(getpid());
  std::vector<char const*> argv{"/usr/bin/python3", script, pid.c_str()};
  for (auto const& argument : arguments) argv.push_back(argument.c_str());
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
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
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

// Succeeds once every expected line ("button: Publish", "text: Title = …")
// is among what a screen reader finds in this process's windows.
inline ProbeResult runWindowProbe(std::vector<std::string> const& expected, std::function<void()> const& pumpAll) {
  std::vector<std::string> arguments{"--window"};
  arguments.insert(arguments.end(), expected.begin(), expected.end());
  return runProbe(arguments, pumpAll);
}

// The events a screen reader speaks from or loses its place by (the probe's
// "--events"), heard while `act` runs once the probe listens and for
// `after` more of answering the bus: one line each, "TYPE: ROLE NAME", then
// " -> ROLE NAME" of the row or child it carries and " [INDEX]".
struct HeardEvents {
  int status = -1;
  std::string output;
  std::vector<std::string> lines;
  // The lines holding every one of `parts`.
  std::size_t count(std::vector<std::string> const& parts) const {
    std::size_t n = 0;
    for (auto const& line : lines) {
      bool all = true;
      for (auto const& part : parts) all = all && line.find(part) != std::string::npos;
      n += all ? 1 : 0;
    }
    return n;
  }
};

// `windowsShown`: also a line "shown: ROLE NAME" each time a window says it
// came on the screen.
inline HeardEvents hearEvents(std::function<void()> const& act, std::function<void()> const& pumpAll,
                              std::chrono::milliseconds after = std::chrono::milliseconds(400),
                              bool windowsShown = false) {
  TempDir dir;
  std::string const ready = (dir.path() / "ready").string();
  std::string const done = (dir.path() / "done").string();
  bool acted = false;
  bool finished = false;
  auto actedAt = std::chrono::steady_clock::now();
  std::vector<std::string> arguments{"--events", ready, done};
  if (windowsShown) arguments.emplace_back("--windows-shown");
  auto const result = runProbe(arguments, [&] {
    pumpAll();
    auto const now = std::chrono::steady_clock::now();
    if (!acted && std::filesystem::exists(ready)) {
      acted = true;
      act();
      actedAt = std::chrono::steady_clock::now();
    } else if (acted && !finished && now - actedAt > after) {
      finished = true;
      std::ofstream{done};
    }
  });
  HeardEvents heard{result.status, result.output, {}};
  std::istringstream in(result.output);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("event ", 0) == 0) heard.lines.push_back(line.substr(6));
  }
  return heard;
}

}  // namespace talvoro::testing
