#include "platform/speech/speech.h"

#include <fcntl.h>
#include <poll.h>
#include <libspeechd.h>
#include <spdlog/spdlog.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>

namespace talvoro::speech {
namespace {

constexpr BackendId kSpeechDispatcherId = 1;
constexpr BackendId kSilentId = 2;

struct Known {
  BackendId id;
  char const* name;
};
constexpr std::array<Known, 2> kBackends = {{{kSpeechDispatcherId, "speech-dispatcher"}, {kSilentId, "silent"}}};

std::mutex silentLock;
std::vector<std::string> silentLines;

class SilentBackend : public Backend {
 public:
  int initialize() override { return kOk; }
  char const* name() const override { return "silent"; }
  int output(char const* text, bool interrupt) override {
    spdlog::info("speech: silent{}: {}", interrupt ? " (interrupt)" : "", text);
    std::lock_guard guard(silentLock);
    silentLines.emplace_back(text);
    return kOk;
  }
  void stop() override {}
};

// One connection through libspeechd. Its calls block on the daemon's socket
// with no time-out of their own: a duplicate of that socket, shut down from
// outside, makes a call under way return. (libspeechd closes its own
// descriptor when the daemon hangs up, so its number may be reused by then;
// the duplicate stays ours until this closes.)
class SpdConnection : public DispatcherConnection {
 public:
  explicit SpdConnection(SPDConnection* open)
      : connection(open), wakeFd(fcntl(open->socket, F_DUPFD_CLOEXEC, 0)) {}
  ~SpdConnection() override {
    spd_close(connection);
    if (wakeFd >= 0) close(wakeFd);
  }
  SpdConnection(SpdConnection const&) = delete;
  SpdConnection& operator=(SpdConnection const&) = delete;

  // Announcements go at "message": a screen reader's own speech (which
  // speech-dispatcher queues at the same level) never cancels them, unlike
  // "text"; and unlike "important" they never cut the screen reader off.
  bool say(std::string const& text) override { return spd_say(connection, SPD_MESSAGE, text.c_str()) >= 0; }
  // Cancels only this connection's speech.
  bool cancel() override { return spd_cancel(connection) == 0; }
  void abort() override {
    if (wakeFd >= 0) shutdown(wakeFd, SHUT_RDWR);
  }

 private:
  SPDConnection* connection;
  int wakeFd;
};

// Starts speech-dispatcher the way libspeechd would ("--spawn": the daemon
// forks itself away, or refuses when the user disabled that) and waits for
// the first process to end, keeping what it said went wrong. libspeechd goes
// through GLib, which forks the whole program, page tables and all, while its
// window is still being made; a vfork-style spawn copies nothing. None of the
// program's descriptors reach the daemon, nor this thread's blocked signals.
bool spawnDaemon(std::string const& socketPath, std::string& error) {
  char const* const command = std::getenv("SPEECHD_CMD");
  std::string program = command != nullptr && *command != '\0' ? command : "/usr/bin/speech-dispatcher";
  std::array<std::string, 6> args = {program, "--spawn", "--communication-method", "unix_socket", "--socket-path",
                                     socketPath};
  std::array<char*, 7> argv{};
  for (std::size_t i = 0; i < args.size(); ++i) argv[i] = args[i].data();
  int errors[2];
  if (pipe2(errors, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t all;
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_USEVFORK);
  pid_t child = -1;
  int const failed = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  close(errors[1]);
  if (failed != 0) {
    close(errors[0]);
    error = "cannot run " + program + ": " + std::strerror(failed);
    return false;
  }
  // Read until the first process ends, not until the pipe closes: whatever
  // it leaves running may hold the pipe open for good.
  std::string said;
  std::array<char, 512> chunk;
  // 1: read some; 0: nothing yet; -1: the pipe is closed.
  auto const readSome = [&](int waitMs) {
    pollfd ready{errors[0], POLLIN, 0};
    int const polled = poll(&ready, 1, waitMs);
    if (polled == 0 || (polled < 0 && errno == EINTR)) return 0;
    ssize_t const got = polled > 0 ? read(errors[0], chunk.data(), chunk.size()) : -1;
    if (got > 0) {
      if (said.size() < 4096) said.append(chunk.data(), static_cast<std::size_t>(got));
      return 1;
    }
    return got < 0 && errno == EINTR ? 0 : -1;
  };
  int status = -1;
  for (bool piped = true;;) {
    if (piped) piped = readSome(20) >= 0;
    pid_t const ended = waitpid(child, &status, piped ? WNOHANG : 0);
    if (ended == child || (ended < 0 && errno != EINTR)) break;
  }
  while (readSome(0) > 0) {
  }
  close(errors[0]);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::replace(said.begin(), said.end(), '\n', ' ');
  while (!said.empty() && std::isspace(static_cast<unsigned char>(said.back()))) said.pop_back();
  error = "it refused to start" + (said.empty() ? std::string() : ": " + said);
  return false;
}

// Connects where SPEECHD_ADDRESS says (else the user's own socket). Asked to,
// starts a daemon there when none answers on a local socket; libspeechd
// starts one for an address on the network.
class SpdConnector : public DispatcherConnector {
 public:
  std::unique_ptr<DispatcherConnection> connect(bool spawn, std::string& error) override {
    char* reason = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&reason);
    if (address == nullptr) {
      error = reason != nullptr ? reason : "no address";
      free(reason);
      return nullptr;
    }
    free(reason);
    bool const local = address->method == SPD_METHOD_UNIX_SOCKET && address->unix_socket_name != nullptr;
    // (Given no address, libspeechd looks up the same one.)
    std::unique_ptr<DispatcherConnection> open = local ? tryOpen(address, false, error) : tryOpen(nullptr, spawn, error);
    if (!open && spawn && local && spawnDaemon(address->unix_socket_name, error)) open = tryOpen(address, false, error);
    SPDConnectionAddress__free(address);
    return open;
  }

 private:
  static std::unique_ptr<DispatcherConnection> tryOpen(SPDConnectionAddress const* address, bool spawn,
                                                       std::string& error) {
    char* reason = nullptr;
    SPDConnection* open = spd_open2("talvoro", "main", nullptr, SPD_MODE_SINGLE, address, spawn ? 1 : 0, &reason);
    error = reason != nullptr ? reason : "";
    free(reason);
    while (!error.empty() && std::isspace(static_cast<unsigned char>(error.back()))) error.pop_back();
    if (open == nullptr) return nullptr;
    // A daemon that hung up before greeting leaves a connection without a
    // stream.
    if (open->stream == nullptr) {
      spd_close(open);
      error = "it hung up at once";
      return nullptr;
    }
    return std::make_unique<SpdConnection>(open);
  }
};

// Back ends acquired again and again (automatic selection looks again every
// few seconds) all speak through the program's one link, so cancelling
// reaches everything the program said and nothing anyone else did.
class DispatcherBackend : public Backend {
 public:
  explicit DispatcherBackend(std::shared_ptr<DispatcherLink> link) : link(std::move(link)) {}

  // Never waits: the link connects on its own thread at the first text.
  int initialize() override {
    if (started) return kAlreadyStarted;
    if (!link->available()) return kNotAvailable;
    started = true;
    return kOk;
  }

  char const* name() const override { return "speech-dispatcher"; }

  int output(char const* text, bool interrupt) override {
    if (!started) return kNotAvailable;
    return link->say(text, interrupt) ? kOk : kOutputFailed;
  }

  void stop() override {
    if (started) link->cancel();
  }

 private:
  std::shared_ptr<DispatcherLink> link;
  bool started = false;
};

class SystemContext : public Context {
 public:
  explicit SystemContext(DispatcherLink::Options options)
      : dispatcher(std::make_shared<DispatcherLink>(std::make_shared<SpdConnector>(), std::move(options))) {}

  std::size_t registryCount() override { return kBackends.size(); }
  BackendId registryIdAt(std::size_t index) override {
    return index < kBackends.size() ? kBackends[index].id : 0;
  }
  char const* registryName(BackendId id) override {
    for (auto const& known : kBackends) {
      if (known.id == id) return known.name;
    }
    return nullptr;
  }
  BackendId registryId(char const* name) override {
    if (name == nullptr) return 0;
    for (auto const& known : kBackends) {
      if (std::strcmp(known.name, name) == 0) return known.id;
    }
    return 0;
  }
  bool registryExists(BackendId id) override { return registryName(id) != nullptr; }
  std::unique_ptr<Backend> registryAcquire(BackendId id) override {
    if (id == kSpeechDispatcherId) return std::make_unique<DispatcherBackend>(dispatcher);
    if (id == kSilentId) return std::make_unique<SilentBackend>();
    return nullptr;
  }
  void whenChanged(std::function<void()> changed) override { dispatcher->whenChanged(std::move(changed)); }
  void connectNow() override { dispatcher->connectNow(); }
  std::unique_ptr<Backend> registryAcquireBest() override {
    auto best = std::make_unique<DispatcherBackend>(dispatcher);
    if (best->initialize() == kOk) return best;
    // What waited for a daemon that could not be had is said here instead.
    auto silent = std::make_unique<SilentBackend>();
    for (auto const& text : dispatcher->takeUnsaid()) silent->output(text.c_str(), false);
    return silent;
  }

 private:
  std::shared_ptr<DispatcherLink> dispatcher;
};

class SystemLibrary : public Library {
 public:
  explicit SystemLibrary(DispatcherLink::Options options) : options(std::move(options)) {}
  std::unique_ptr<Context> init() override { return std::make_unique<SystemContext>(options); }

 private:
  DispatcherLink::Options options;
};

}  // namespace

Library& systemLibrary() {
  static SystemLibrary library{DispatcherLink::Options{}};
  return library;
}

std::unique_ptr<Library> systemLibraryWith(DispatcherLink::Options options) {
  return std::make_unique<SystemLibrary>(std::move(options));
}

std::vector<std::string> silentLog() {
  std::lock_guard guard(silentLock);
  return silentLines;
}

}  // namespace talvoro::speech
