// The installer's heart: wait for the program to end, swap the staged update
// in under the workspace lock, relaunch the program and wait for it to
// confirm a good start, and put everything back when anything fails. Every
// process and clock call goes through ApplyHost, so tests drive it without
// real processes or real waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Log.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/core/RollbackReason.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Swap.h"
#include "brixupdate/src/install/Workspace.h"
#include "brixupdate/src/platform/Process.h"

namespace brixupdate {

// Set, to the attempt id, in the environment of the program the installer
// starts after a swap or a roll-back, and nowhere else.
inline constexpr char const kRelaunchVariable[] = "BRIXUPDATE_RELAUNCH";
// Set, to the attempt id, beside the relaunch variable when the installer
// could not finish putting an attempt back (or could not record that it
// did): the program then reports the problem instead of handing the same
// repair over again.
inline constexpr char const kRepairFailedVariable[] = "BRIXUPDATE_REPAIR_FAILED";

struct ApplyRequest {
  std::filesystem::path work;
  std::string id;
  bool repair = false;
  std::optional<ProcessIdentity> appProcess;
  std::chrono::milliseconds lockTimeoutMs{30000};
  std::chrono::milliseconds pollMs{100};
};

enum class ApplyResult : std::int32_t {
  updated = 0,
  unconfirmed = 1,
  rolledBack = 2,
  nothingToDo = 3,
  appStillRunning = 4,
  busy = 5,
  failed = 6,
  refused = 7,
};

// "updated", "rolled-back", ...; "failed" for a value outside the list.
std::string toString(ApplyResult result);
// The installer's exit status for the result.
int exitCodeFor(ApplyResult result);

// A started program.
class RunningApp {
 public:
  virtual ~RunningApp() = default;
  // The exit status once the program has ended.
  virtual std::optional<std::int32_t> exitCode() = 0;
};

// The installer's processes and time.
class ApplyHost {
 public:
  virtual ~ApplyHost() = default;
  virtual bool waitForExit(ProcessIdentity const& process, std::chrono::milliseconds timeout) = 0;
  virtual std::vector<std::int32_t> processesIn(std::filesystem::path const& folder) = 0;
  virtual Result<std::unique_ptr<RunningApp>> launch(LaunchSpec const& spec) = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
  // The monotonic clock in nanoseconds.
  virtual std::int64_t now() = 0;
};

class SystemRunningApp : public RunningApp {
 public:
  explicit SystemRunningApp(Process process) : process(std::move(process)) {}
  std::optional<std::int32_t> exitCode() override { return process.exitCode(); }

 private:
  Process process;
};

class SystemHost : public ApplyHost {
 public:
  ~SystemHost() override {}
  bool waitForExit(ProcessIdentity const& process, std::chrono::milliseconds timeout) override;
  std::vector<std::int32_t> processesIn(std::filesystem::path const& folder) override;
  Result<std::unique_ptr<RunningApp>> launch(LaunchSpec const& spec) override;
  void sleep(std::chrono::milliseconds duration) override;
  std::int64_t now() override;
};

// Applies (or with `repair`, rolls back) the attempt of the request's
// workspace. Never throws for a failure; every failure is its result.
ApplyResult runApply(ApplyRequest const& request, FileSystem& files, ApplyHost& host, LogFn const& log);

// Helpers shared by the installer's administrator path.
namespace applydetail {
// The workspace's journal, read under the cap and parsed; the read or parse
// error unchanged.
Result<Journal> loadJournal(FileSystem& files, Workspace const& workspace);
// The journal's text, or an error instead of the writer's exception when a
// field is not UTF-8.
Result<std::string> journalText(Journal const& journal);
// `now + ms` in nanoseconds, without overflowing.
std::int64_t deadlineAfter(std::int64_t now, std::chrono::milliseconds ms);
// Writes the journal over the workspace's; a failure is logged and returned.
Result<Unit> saveJournal(FileSystem& files, Workspace const& workspace, Journal const& journal, LogFn const& logFn);
// Puts the journal's moves back (three more tries, two seconds apart, when
// some stay out of place) and records the roll-back with its reason. False
// when files are still out of place: the journal stays `rolling-back` and
// the next start repairs it. `saved` tells whether the final state reached
// the disk.
bool undoMoves(FileSystem& files, Workspace const& workspace, Journal& journal, RollbackReason reason,
               std::string const& detail, ApplyHost& host, LogFn const& logFn, bool* saved = nullptr);
// The first program still running from the installation, leaving out the
// installer copies that run from the workspace; none when nothing runs.
std::optional<std::int32_t> runningFromInstall(ApplyHost& host, Workspace const& workspace);
// Polls every `poll` until nothing runs from the installation or the
// deadline (host nanoseconds) passes; the program still running then.
std::optional<std::int32_t> waitForInstallToQuit(ApplyHost& host, Workspace const& workspace, std::int64_t deadline,
                                                 std::chrono::milliseconds poll);
// The swapper of the journal's attempt, waiting through the host.
Swapper swapperFor(FileSystem& files, Workspace const& workspace, Journal const& journal, ApplyHost& host,
                   LogFn const& logFn);
// Why a swap stopped: `moved` tells whether entries may be out of place (the
// journal's moves are then to be put back); without it nothing moved.
struct SwapFailure {
  RollbackReason reason;
  std::string detail;
  bool moved;
};
// Plans the swap of the journal's staged attempt, records the plan
// (`swapping`), moves the entries and records `swapped`. A failure before
// anything moved leaves the journal's moves as they were, or empty when the
// plan could not be recorded.
std::optional<SwapFailure> swapIn(FileSystem& files, Workspace const& workspace, Journal& journal, ApplyHost& host,
                                  LogFn const& logFn);
// Starts the program again and logs "relaunching <what>: started" or why it
// did not start.
Result<std::unique_ptr<RunningApp>> relaunch(ApplyHost& host, LaunchSpec const& spec, std::string const& what,
                                             LogFn const& logFn);
// How the installed program is started again: the executable in the
// install folder, the given arguments, the working folder when it exists
// (else the install's target folder) and the relaunch variable.
LaunchSpec relaunchSpec(FileSystem& files, Workspace const& workspace, std::string const& id,
                        std::string_view executable, std::vector<std::string> const& args, std::string const& cwd);
// What a journal that no longer waits for the new version's word says about
// the attempt `id`: confirmed (or gone, archived by a later start) is
// `updated`, put back is `rolled-back`, a roll-back still under way `failed`.
ApplyResult resultOfJournal(Result<Journal> const& current, std::string const& id);
}  // namespace applydetail

}  // namespace brixupdate
