// A small in-process error reporter speaking the Sentry envelope format.
// It stands in for a full crash-reporting library with the few calls the
// program makes: start with a transport, capture an event, keep a user in
// scope, write a crash envelope from a fatal signal, and hand envelopes kept
// from an earlier run to the transport at the next start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvoro::reporter {

// Where envelopes go. `send` takes a serialised envelope and may block; it
// runs on the thread that produced the envelope (or the starting thread for
// envelopes kept from an earlier run).
struct Transport {
  std::function<void(std::string envelope)> send;
  std::function<int()> startup;                         // 0 = started
  std::function<int(std::uint64_t timeoutMs)> shutdown;  // 0 = ended in time
};

struct Options {
  std::string dsn;
  std::string release;
  std::string databasePath;  // crash envelopes wait here for the next start
  std::string environment;
  // Runs on every captured event except crash events; returns the event to
  // send.
  std::function<nlohmann::ordered_json(nlohmann::ordered_json event)> beforeSend;
  Transport transport;
  std::uint64_t shutdownTimeoutMs = 2000;
};

// Starts the reporter: installs the fatal-signal handlers, starts the
// transport and hands it every envelope kept in the database folder (each
// file removed once handed over). 0 on success.
int init(Options options);
// Shuts the transport down (with the shutdown time-out), removes the signal
// handlers and forgets the options. Nothing when not running.
void close();
bool running();

// Fills in what every event carries (id, time, platform, release,
// environment, SDK, OS context, the module list, the scope's user when the
// event has none), runs beforeSend and sends one envelope. Returns the event
// id in its 36-character form, or "" when the reporter is not running.
std::string captureEvent(nlohmann::ordered_json event);

void setUser(nlohmann::ordered_json user);
void removeUser();

// Executable mappings of this process, as Sentry "debug_meta.images".
nlohmann::ordered_json moduleList();

namespace detail {
// The text of an envelope with one event item.
std::string envelopeFor(nlohmann::ordered_json const& event, std::string const& dsn);
}  // namespace detail

}  // namespace talvoro::reporter
