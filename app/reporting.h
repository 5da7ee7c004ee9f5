// Crash capture and problem reports, posted to an error-tracking server that
// speaks the Sentry envelope protocol.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvoro::report {

struct Options {
  std::string dsn;
  std::string version;
  std::string environment;
  std::string dataDir;
};

struct Endpoint {
  std::string url;
  std::string key;

  friend bool operator==(Endpoint const&, Endpoint const&) = default;
};

struct Report {
  std::string subject;
  std::string area;
  std::string description;
  std::string log;
  std::string userId;
  std::string userEmail;
  std::vector<std::pair<std::string, std::string>> extra;
};

// The DSN from the build settings; empty turns reports off.
std::string_view buildDsn();
std::optional<Endpoint> endpointFor(std::string_view dsn);
// The envelope with directory parts removed from crash module paths.
std::string withoutPaths(std::string_view envelope);

void start(Options const& options);
// Gives the calling thread the stack the crash handler runs on; every thread
// the program starts calls it first, so a stack overflow there is reported too.
void prepareThread();
void stop();
bool available();
void setUser(std::string const& id, std::string const& email);
void clearUser();
// Posts one problem report on this thread; true only for a 2xx answer.
bool send(Report const& report, std::int64_t timeoutMs);

}  // namespace talvoro::report
