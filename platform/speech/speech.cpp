#include "platform/speech/speech.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libspeechd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/un.h>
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

#include "platform/speech/ssip.h"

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

// One connection to the daemon over its line protocol. Every call sends a
// command and reads its reply with a bounded reader, waiting on the socket a
// slice at a time, so a daemon that hangs up, answers what is no reply, stalls
// or talks without end fails the call and nothing else; abort shuts the socket
// down, which makes a call under way return.
class SsipConnection : public DispatcherConnection {
 public:
  explicit SsipConnection(int socket) : fd(socket) {}
  ~SsipConnection() override { close(fd); }
  SsipConnection(SsipConnection const&) = delete;
  SsipConnection& operator=(SsipConnection const&) = delete;

  // Announcements go at "message": a screen reader's own speech (which
  // speech-dispatcher queues at the same level) never cancels them, unlike
  // "text"; and unlike "important" they never cut the screen reader off. The
  // priority holds for every later text of the connection.
  bool greet() override {
    return exchange(ssip::clientNameCommand(userName()) + "\r\n") && exchange("SET SELF PRIORITY MESSAGE\r\n");
  }
  bool say(std::string const& text) override { return exchange("SPEAK\r\n") && exchange(ssip::speakData(text)); }
  // Cancels only this connection's speech.
  bool cancel() override { return exchange("CANCEL SELF\r\n"); }
  void abort() override { shutdown(fd, SHUT_RDWR); }
  void watch(std::function<bool()> overdue) override { late = std::move(overdue); }
  std::string failure() const override { return why; }

 private:
  static std::string userName() {
    std::array<char, 1024> buffer;
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr)
      return found->pw_name;
    return {};
  }

  bool fail(std::string reason) {
    why = std::move(reason);
    return false;
  }

  // Sends `out` and reads the one reply it is due.
  bool exchange(std::string const& out) {
    why.clear();
    std::array<char, 4096> chunk;
    // Nothing may come unasked: the program asks for no events.
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 0) > 0) {
      ssize_t const got = recv(fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
      if (got > 0) return fail("spoke out of turn");
      if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return fail({});
    }
    for (std::size_t sent = 0; sent < out.size();) {
      ssize_t const put = send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return fail({});
      sent += static_cast<std::size_t>(put);
    }
    ssip::ReplyReader reader;
    for (;;) {
      pollfd readable{fd, POLLIN, 0};
      int const polled = poll(&readable, 1, kSliceMs);
      if (polled < 0 && errno != EINTR) return fail({});
      // Asked whatever came: a daemon may also dribble an answer that never
      // ends.
      if (late && late()) return fail("did not answer in time");
      if (polled <= 0) continue;
      ssize_t const got = recv(fd, chunk.data(), chunk.size(), 0);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return fail(reader.partial() ? "hung up in the middle of an answer" : std::string());
      auto const status = reader.take(std::string_view(chunk.data(), static_cast<std::size_t>(got)));
      if (status == ssip::ReplyReader::Status::bad) return fail(reader.why());
      if (status == ssip::ReplyReader::Status::done) break;
    }
    if (reader.leftOver()) return fail("spoke out of turn");
    // As the daemon's own library reads them: 1xx and 2xx are done, the
    // rest refused.
    if (reader.code() < 100 || reader.code() >= 300) return fail("refused (" + std::to_string(reader.code()) + ")");
    return true;
  }

  // How long a call waits on the socket before it asks whether it is late.
  static constexpr int kSliceMs = 50;

  int fd;
  std::function<bool()> late;
  std::string why;
};

// Starts speech-dispatcher the way libspeechd would ("--spawn": the daemon
// forks itself away, or refuses when the user disabled that) and waits for
// the first process to end, keeping what it said went wrong. libspeechd goes
// through GLib, which forks the whole program, page tables and all, while its
// window is still being made; a vfork-style spawn copies nothing. None of the
// program's descriptors reach the daemon, nor this thread's blocked signals.
bool spawnDaemon(SPDConnectionAddress const& address, std::string& error) {
  char const* const command = std::getenv("SPEECHD_CMD");
  std::string program = command != nullptr && *command != '\0' ? command : "/usr/bin/speech-dispatcher";
  bool const inet = address.method == SPD_METHOD_INET_SOCKET;
  std::array<std::string, 6> args = {program,
                                     "--spawn",
                                     "--communication-method",
                                     inet ? "inet_socket" : "unix_socket",
                                     inet ? "--port" : "--socket-path",
                                     inet ? std::to_string(address.inet_socket_port) : address.unix_socket_name};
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

// Connects where SPEECHD_ADDRESS says (else the user's own socket), the
// address read as the daemon's own library reads it. Asked to, starts a
// daemon there when none answers, as that library would: on a local socket,
// or a network address on this machine.
class SsipConnector : public DispatcherConnector {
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
    bool local = true;
    int fd = open(*address, local, error);
    if (fd < 0 && spawn && local && spawnDaemon(*address, error)) fd = open(*address, local, error);
    SPDConnectionAddress__free(address);
    if (fd < 0) return nullptr;
    return std::make_unique<SsipConnection>(fd);
  }

 private:
  // A connected socket, or -1 with `error` set. `local`: whether the address
  // is on this machine.
  static int open(SPDConnectionAddress const& address, bool& local, std::string& error) {
    if (address.method == SPD_METHOD_UNIX_SOCKET && address.unix_socket_name != nullptr) {
      local = true;
      return openLocal(address.unix_socket_name, error);
    }
    if (address.method != SPD_METHOD_INET_SOCKET || address.inet_socket_host == nullptr) {
      error = "unsupported address";
      return -1;
    }
    return openNetwork(address.inet_socket_host, address.inet_socket_port, local, error);
  }

  static int openLocal(char const* path, std::string& error) {
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    if (std::strlen(path) >= sizeof(where.sun_path)) {
      error = std::string("the socket path is too long: ") + path;
      return -1;
    }
    std::strcpy(where.sun_path, path);
    // Not blocking: a daemon whose queue of connections is full refuses
    // at once rather than holding the thread.
    int const fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr const*>(&where), sizeof(where)) != 0) {
      error = std::string("cannot connect to ") + path + ": " + std::strerror(errno);
      if (fd >= 0) close(fd);
      return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
  }

  static int openNetwork(char const* host, int portNumber, bool& local, std::string& error) {
    local = false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string const port = std::to_string(portNumber);
    if (int const failed = getaddrinfo(host, port.c_str(), &hints, &found); failed != 0) {
      error = std::string("cannot find ") + host + ": " + gai_strerror(failed);
      return -1;
    }
    int fd = -1;
    for (addrinfo* at = found; at != nullptr && fd < 0; at = at->ai_next) {
      local = local || isLoopback(*at->ai_addr);
      fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol);
      if (fd >= 0 && ::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
        error = std::string("cannot connect to ") + host + " port " + port + ": " + std::strerror(errno);
        close(fd);
        fd = -1;
      }
    }
    freeaddrinfo(found);
    if (fd >= 0) {
      int const on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    }
    return fd;
  }

  static bool isLoopback(sockaddr const& address) {
    if (address.sa_family == AF_INET)
      return (ntohl(reinterpret_cast<sockaddr_in const&>(address).sin_addr.s_addr) >> 24) == 127;
    if (address.sa_family == AF_INET6)
      return IN6_IS_ADDR_LOOPBACK(&reinterpret_cast<sockaddr_in6 const&>(address).sin6_addr);
    return false;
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
      : dispatcher(std::make_shared<DispatcherLink>(systemConnector(), std::move(options))) {}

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

std::shared_ptr<DispatcherConnector> systemConnector() { return std::make_shared<SsipConnector>(); }

std::unique_ptr<Library> systemLibraryWith(DispatcherLink::Options options) {
  return std::make_unique<SystemLibrary>(std::move(options));
}

std::vector<std::string> silentLog() {
  std::lock_guard guard(silentLock);
  return silentLines;
}

}  // namespace talvoro::speech
