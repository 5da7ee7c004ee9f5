// A speech-dispatcher of a test's own: configuration, socket, logs and pid
// file in one folder, never the user's. Its only output module records each
// text it is given ("begin <text>") and, when it was not cancelled before
// the end, "end <text>"; it takes 30 ms a byte to "speak", so a text is cut
// when something cancels it within that time.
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
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace talvoro::testing {

// Writes the configuration speech-dispatcher reads from `configHome` (what
// XDG_CONFIG_HOME or ~/.config names), serving `socket`. With `refuseToStart`
// a start through libspeechd is refused, as a user can ask for.
inline void writeSpeechDispatcherConfig(std::filesystem::path const& configHome, std::filesystem::path const& socket,
                                        std::filesystem::path const& logs, std::filesystem::path const& recorder,
                                        bool refuseToStart) {
  auto const dir = configHome / "speech-dispatcher";
  std::filesystem::create_directories(dir / "modules");
  std::ofstream conf(dir / "speechd.conf");
  conf << "AddModule \"recorder\" \"sd_generic\" \"recorder.conf\"\n"
          "DefaultModule recorder\n"
          // No sound card needed: modules open the ALSA null device.
          "AudioOutputMethod \"alsa\"\n"
          "AudioALSADevice \"null\"\n"
       << "SocketPath \"" << socket.string() << "\"\n"
       << "LogDir \"" << logs.string() << "\"\n";
  if (refuseToStart) conf << "DisableAutoSpawn\n";
  std::ofstream module(dir / "modules" / "recorder.conf");
  // One chunk per text: split only at a character no test text holds.
  module << "GenericExecuteSynth \"" << recorder.string() << " \\'$DATA\\'\"\n"
         << "GenericDelimiters \"~\"\n"
            "GenericLanguage \"en\" \"en\" \"utf-8\"\n"
            "AddVoice \"en\" \"MALE1\" \"en\"\n";
}

class TestSpeechDispatcher {
 public:
  enum class Start { byTest, byLibspeechd, refused };

  TestSpeechDispatcher(std::filesystem::path folder, Start start) : dir(std::move(folder)) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::create_directories(dir / "logs");
    std::ofstream script(recorder());
    script << "#!/bin/sh\n"
              "printf 'begin %s\\n' \"$1\" >> '"
           << spokenFile().string()
           << "'\n"
              "sleep \"$(awk -v n=\"${#1}\" 'BEGIN { print n * 0.03 }')\"\n"
              "printf 'end %s\\n' \"$1\" >> '"
           << spokenFile().string() << "'\n";
    script.close();
    std::filesystem::permissions(recorder(), std::filesystem::perms::owner_all);
    writeSpeechDispatcherConfig(dir / "config", socket(), dir / "logs", recorder(), start == Start::refused);
  }
  ~TestSpeechDispatcher() { stop(); }
  TestSpeechDispatcher(TestSpeechDispatcher const&) = delete;
  TestSpeechDispatcher& operator=(TestSpeechDispatcher const&) = delete;

  std::filesystem::path socket() const { return dir / "speechd.sock"; }
  std::string address() const { return "unix_socket:" + socket().string(); }

  // Points this process's libspeechd at this daemon, and a daemon that
  // libspeechd starts at this configuration and pid file.
  void useInThisProcess() const {
    setenv("SPEECHD_ADDRESS", address().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
  }

  // Runs the daemon in the foreground of a child process; true once its
  // socket is there.
  bool run() {
    std::vector<std::string> args = {"speech-dispatcher", "--run-single", "--config-dir",
                                     (dir / "config" / "speech-dispatcher").string(), "--communication-method",
                                     "unix_socket", "--socket-path", socket().string(), "--log-dir",
                                     (dir / "logs").string(), "--timeout", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "logs" / "daemon.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    int const status = posix_spawnp(&daemon, "speech-dispatcher", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (status != 0) daemon = -1;
    return daemon > 0 && waitFor([this] { return std::filesystem::exists(socket()); });
  }

  // Ends the daemon this test ran, or the one started for it.
  void stop() {
    if (daemon > 0) {
      kill(daemon, SIGTERM);
      waitpid(daemon, nullptr, 0);
      daemon = -1;
    }
    if (pid_t const spawned = spawnedPid(); spawned > 0) kill(spawned, SIGTERM);
  }

  // The daemon started for this test (by the pid it wrote under this
  // folder), or 0.
  pid_t spawnedPid() const {
    std::ifstream pidFile(dir / "run" / "speech-dispatcher" / "pid" / "speech-dispatcher.pid");
    pid_t spawned = 0;
    return pidFile >> spawned && spawned > 0 ? spawned : 0;
  }

  // The recorder's lines so far: "begin <text>" and "end <text>".
  std::vector<std::string> spoken() const {
    std::ifstream in(spokenFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  bool said(std::string const& line) const {
    auto const all = spoken();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  bool waitForLine(std::string const& line, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
    return waitFor([&] { return said(line); }, limit);
  }
  void forget() const { std::ofstream(spokenFile(), std::ios::trunc); }

  template <typename Done>
  static bool waitFor(Done const& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto const until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::filesystem::path recorder() const { return dir / "record.sh"; }
  std::filesystem::path spokenFile() const { return dir / "spoken.txt"; }

  std::filesystem::path dir;
  pid_t daemon = -1;
};

}  // namespace talvoro::testing
