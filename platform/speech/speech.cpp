#include "platform/speech/speech.h"

#include <libspeechd.h>
#include <spdlog/spdlog.h>

#include <array>
#include <cstring>
#include <unistd.h>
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

class DispatcherBackend : public Backend {
 public:
  ~DispatcherBackend() override {
    if (connection != nullptr) spd_close(connection);
  }

  int initialize() override {
    if (connection != nullptr) return kAlreadyStarted;
    char* error = nullptr;
    SPDConnectionAddress* address = spd_get_default_address(&error);
    if (address == nullptr) {
      free(error);
      return kNotAvailable;
    }
    // No autospawn: a missing daemon means this back end is not available.
    // A socket that is not there is known to fail without asking.
    if (address->method == SPD_METHOD_UNIX_SOCKET &&
        (address->unix_socket_name == nullptr || access(address->unix_socket_name, F_OK) != 0)) {
      SPDConnectionAddress__free(address);
      return kNotAvailable;
    }
    connection = spd_open2("talvoro", "main", nullptr, SPD_MODE_THREADED, address, 0, &error);
    SPDConnectionAddress__free(address);
    if (connection == nullptr) {
      free(error);
      return kNotAvailable;
    }
    return kOk;
  }

  char const* name() const override { return "speech-dispatcher"; }

  int output(char const* text, bool interrupt) override {
    if (connection == nullptr) return kNotAvailable;
    if (interrupt) spd_cancel(connection);
    return spd_say(connection, interrupt ? SPD_IMPORTANT : SPD_TEXT, text) >= 0 ? kOk : kOutputFailed;
  }

  void stop() override {
    if (connection != nullptr) spd_cancel(connection);
  }

 private:
  SPDConnection* connection = nullptr;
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
    if (id == kSpeechDispatcherId) return std::make_unique<DispatcherBackend>();
    if (id == kSilentId) return std::make_unique<SilentBackend>();
    return nullptr;
  }
  std::unique_ptr<Backend> registryAcquireBest() override {
    auto dispatcher = std::make_unique<DispatcherBackend>();
    if (dispatcher->initialize() == kOk) return dispatcher;
    return std::make_unique<SilentBackend>();
  }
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
