// What the update library knows about processes: who this one is, whether
// another has ended, which run from a folder, and starting a program
// detached from its parent.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

// A process identifier with the process's start time (whole seconds since
// 1970; 0 when unknown), which tells it apart from a later process that
// reuses the identifier.
struct ProcessIdentity {
  std::int32_t pid = 0;
  std::uint64_t started = 0;
  friend bool operator==(ProcessIdentity const&, ProcessIdentity const&) = default;
};

struct LaunchSpec {
  std::filesystem::path program;  // also the first argument
  std::vector<std::string> args;
  std::filesystem::path cwd;  // empty keeps the caller's
  std::vector<std::pair<std::string, std::string>> env;  // added, replacing same names
  bool platformHint = false;  // not read on this system
  bool detach = false;        // start the child in a new session
};

ProcessIdentity currentProcess();
// The full path of this process's executable; empty when unreadable.
std::filesystem::path currentExecutable();
// The variable's value, removed from the environment; nothing when unset.
std::optional<std::string> takeEnvironment(std::string const& name);
// True once the process has ended (an exited child not yet waited for
// counts as ended), false when `timeout` passed first. An identifier of 0
// or below names no single process and is never reported as ended.
bool waitForExit(ProcessIdentity const& process, std::chrono::milliseconds timeout);
// The other processes whose executable lies inside `folder`.
std::vector<std::int32_t> processesRunningFrom(std::filesystem::path const& folder);

// A started child. Destroying it neither stops nor waits for the program.
class Process {
 public:
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(Process const&) = delete;
  Process& operator=(Process const&) = delete;
  ~Process() = default;

  // Starts the program with only descriptors 0 to 2 inherited.
  static Result<Process> start(LaunchSpec const& spec);

  std::int32_t pid() const { return id; }
  ProcessIdentity identity() const;
  // The exit status once the child has ended (128 + signal when killed),
  // without blocking.
  std::optional<std::int32_t> exitCode();
  std::optional<std::int32_t> wait(std::chrono::milliseconds timeout);
  // Sends the kill signal, unless the child has already been waited for
  // (its identifier may belong to another process by then).
  void terminate();

 private:
  explicit Process(std::int32_t pid) : id(pid) {}
  std::int32_t id = 0;
  std::optional<std::int32_t> status;
};

}  // namespace brixupdate
