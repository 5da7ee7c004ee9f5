#include "platform/speech/speech.h"

#include <libspeechd.h>
#include <pthread.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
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

// Writing to a daemon that has gone away raises SIGPIPE, which would end the
// program: while a call to libspeechd runs, this thread holds the signal
// back, and a SIGPIPE the call raised is taken off before it lets go.
class HeldSigpipe {
 public:
  HeldSigpipe() {
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &before);
  }
  ~HeldSigpipe() {
    sigset_t pending;
    sigpending(&pending);
    if (!alreadyPending && sigismember(&pending, SIGPIPE) == 1) {
      timespec const now{0, 0};
      while (sigtimedwait(&pipe, nullptr, &now) == -1 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  HeldSigpipe(HeldSigpipe const&) = delete;
  HeldSigpipe& operator=(HeldSigpipe const&) = delete;

 private:
  sigset_t pipe;
  sigset_t before;
  bool alreadyPending = false;
};

// The program's one connection to speech-dispatcher. Back ends acquired
// again and again (automatic selection looks again every few seconds) all
// speak through it, so cancelling reaches everything the program said and
// nothing anyone else did.
class DispatcherLink {
 public:
  ~DispatcherLink() {
    if (connection != nullptr) spd_close(connection);
  }

  // Connects, letting libspeechd start the daemon when none runs. Once a
  // start has failed, later attempts only look for a daemon someone else
  // started, so a missing daemon costs no new start every few seconds.
  bool open() {
    std::lock_guard guard(lock);
    if (connection != nullptr) return true;
    HeldSigpipe held;
    char* error = nullptr;
    connection = spd_open2("talvoro", "main", nullptr, SPD_MODE_SINGLE, nullptr, spawnFailed ? 0 : 1, &error);
    if (connection == nullptr) {
      if (!spawnFailed) {
        std::string reason = error != nullptr ? error : "";
        while (!reason.empty() && std::isspace(static_cast<unsigned char>(reason.back()))) reason.pop_back();
        spdlog::warn("speech: speech-dispatcher could not start: {}", reason);
      }
      spawnFailed = true;
      free(error);
      return false;
    }
    free(error);
    return true;
  }

  // Announcements go at "message": a screen reader's own speech (which
  // speech-dispatcher queues at the same level) never cancels them, unlike
  // "text"; and unlike "important" they never cut the screen reader off.
  // An interrupting one cancels only this connection's speech first.
  int say(char const* text, bool interrupt) {
    std::lock_guard guard(lock);
    if (connection == nullptr) return kNotAvailable;
    HeldSigpipe held;
    if (interrupt) spd_cancel(connection);
    if (spd_say(connection, SPD_MESSAGE, text) >= 0) return kOk;
    // The daemon went away: the next selection connects again.
    spd_close(connection);
    connection = nullptr;
    return kOutputFailed;
  }

  void cancel() {
    std::lock_guard guard(lock);
    if (connection == nullptr) return;
    HeldSigpipe held;
    spd_cancel(connection);
  }

 private:
  std::mutex lock;
  SPDConnection* connection = nullptr;
  bool spawnFailed = false;
};

class DispatcherBackend : public Backend {
 public:
  explicit DispatcherBackend(std::shared_ptr<DispatcherLink> link) : link(std::move(link)) {}

  int initialize() override {
    if (started) return kAlreadyStarted;
    if (!link->open()) return kNotAvailable;
    started = true;
    return kOk;
  }

  char const* name() const override { return "speech-dispatcher"; }

  int output(char const* text, bool interrupt) override {
    if (!started) return kNotAvailable;
    return link->say(text, interrupt);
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
  std::unique_ptr<Backend> registryAcquireBest() override {
    auto best = std::make_unique<DispatcherBackend>(dispatcher);
    if (best->initialize() == kOk) return best;
    return std::make_unique<SilentBackend>();
  }

 private:
  std::shared_ptr<DispatcherLink> dispatcher = std::make_shared<DispatcherLink>();
};

class SystemLibrary : public Library {
 public:
  std::unique_ptr<Context> init() override { return std::make_unique<SystemContext>(); }
};

}  // namespace

Library& systemLibrary() {
  static SystemLibrary library;
  return library;
}

std::vector<std::string> silentLog() {
  std::lock_guard guard(silentLock);
  return silentLines;
}

}  // namespace talvoro::speech
