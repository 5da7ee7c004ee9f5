// The speech output library: a registry of speech back ends (count, id, name,
// exists, acquire, acquire the best) and a back end's initialise, output,
// stop and free. The system library offers two back ends: "speech-dispatcher"
// (the daemon is started, as its own library would, when none runs; the best
// one) and "silent", which only records and logs what it is asked to say and
// is the best only when speech-dispatcher cannot be had. No call waits on the
// daemon: speech-dispatcher is reached through a link on a thread of its own
// (dispatcher_link.h), connected at the first text, or when the program says
// so, and spoken to over its line protocol by a bounded reader of the
// program's own, so a daemon that dies or answers wrongly only ends speech
// (its library ends the process it runs in). Tests put a scripted registry in
// its place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/speech/dispatcher_link.h"

namespace talvoro::speech {

using BackendId = std::uint64_t;

// Statuses of initialise and output.
inline constexpr int kOk = 0;
inline constexpr int kAlreadyStarted = 15;
inline constexpr int kNotAvailable = 3;
inline constexpr int kOutputFailed = 7;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual int initialize() = 0;
  // May be null.
  virtual char const* name() const = 0;
  virtual int output(char const* text, bool interrupt) = 0;
  virtual void stop() = 0;
};

class Context {
 public:
  virtual ~Context() = default;
  virtual std::size_t registryCount() = 0;
  virtual BackendId registryIdAt(std::size_t index) = 0;
  // May be null.
  virtual char const* registryName(BackendId id) = 0;
  virtual BackendId registryId(char const* name) = 0;
  virtual bool registryExists(BackendId id) = 0;
  // Null when the back end cannot be had. The caller starts it.
  virtual std::unique_ptr<Backend> registryAcquire(BackendId id) = 0;
  // The best back end for this machine, already started; may be null.
  virtual std::unique_ptr<Backend> registryAcquireBest() = 0;
  // Runs `changed` on any thread when a back end came up or went down by
  // itself, so that the owner looks again; it must only hand that on.
  virtual void whenChanged(std::function<void()> changed) { (void)changed; }
  // Connects to its speech services now, in the background, rather than
  // at the first text; texts said meanwhile wait.
  virtual void connectNow() {}
};

// The library entry point: makes a context, null on failure.
class Library {
 public:
  virtual ~Library() = default;
  virtual std::unique_ptr<Context> init() = 0;
};

// The library of this system.
Library& systemLibrary();
// The same with other bounds on the daemon.
std::unique_ptr<Library> systemLibraryWith(DispatcherLink::Options options);

// How the system's library reaches speech-dispatcher: where SPEECHD_ADDRESS
// says, else at the user's own socket, starting the daemon when asked to and
// none answers.
std::shared_ptr<DispatcherConnector> systemConnector();

// What the silent back end was asked to say, oldest first (for diagnostics
// and tests).
std::vector<std::string> silentLog();

}  // namespace talvoro::speech
