/*
 * Carries out the install attempt recorded in the workspace's journal: it waits for the app to
 * quit, takes the lock, swaps the staged files in, starts the new version and watches for its
 * confirmation. When a step fails, the moves are undone and the program in place is started again.
 * runApply picks the path from the journal's state, and Run follows it using the applydetail
 * steps. Other processes may change the journal while the lock is free, so it is read again after
 * each time the lock is taken.
 */
#include "brixupdate/src/install/Apply.h"

#include <algorithm>
#include <limits>
#include <thread>
#include <utility>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/FileLock.h"
#include "brixupdate/src/install/Swap.h"

namespace brixupdate {

using std::chrono::milliseconds;

std::string toString(ApplyResult result) {
  switch (result) {
    case ApplyResult::updated: return "updated";
    case ApplyResult::unconfirmed: return "unconfirmed";
    case ApplyResult::rolledBack: return "rolled-back";
    case ApplyResult::nothingToDo: return "nothing-to-do";
    case ApplyResult::appStillRunning: return "app-still-running";
    case ApplyResult::busy: return "busy";
    case ApplyResult::failed: return "failed";
    case ApplyResult::refused: return "refused";
  }
  return "failed";
}

// Unconfirmed shares 0 with updated, because the new version is in place and may still confirm. A
// caller that must tell them apart needs the result itself, not the exit code.
int exitCodeFor(ApplyResult result) {
  switch (result) {
    case ApplyResult::updated:
    case ApplyResult::unconfirmed:
    case ApplyResult::nothingToDo: return 0;
    case ApplyResult::rolledBack: return 1;
    case ApplyResult::failed: return 2;
    case ApplyResult::appStillRunning: return 3;
    case ApplyResult::busy: return 4;
    case ApplyResult::refused: return 5;
  }
  return 2;
}

bool SystemHost::waitForExit(ProcessIdentity const& process, milliseconds timeout) {
  // The namespace must be spelled out: the bare name would find this member function and call
  // itself without end.
  return brixupdate::waitForExit(process, timeout);
}

std::vector<std::int32_t> SystemHost::processesIn(std::filesystem::path const& folder) {
  return processesRunningFrom(folder);
}

Result<std::unique_ptr<RunningApp>> SystemHost::launch(LaunchSpec const& spec) {
  auto started = TRY(Process::start(spec));
  return std::unique_ptr<RunningApp>(std::make_unique<SystemRunningApp>(std::move(started)));
}

void SystemHost::sleep(milliseconds duration) {
  if (duration.count() <= 0) return;
  using Nanos = std::chrono::nanoseconds;
  // The wait is later counted in nanoseconds, so it is capped at the most milliseconds that fit in
  // that count, 9223372036854. A larger value would overflow in the conversion.
  constexpr auto most = milliseconds(std::numeric_limits<Nanos::rep>::max() / 1000000);
  std::this_thread::sleep_for(std::min(duration, most));
}

// Nanoseconds of the steady clock, the unit deadlineAfter works in. Only differences mean
// anything, and setting the system's clock does not disturb a wait.
std::int64_t SystemHost::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

namespace applydetail {

Result<Journal> loadJournal(FileSystem& files, Workspace const& workspace) {
  auto text = TRY(files.readFile(workspace.journal(), 1048576));
  return parseJournal(text);
}

// An exception thrown while the JSON is built becomes an io error, so that callers handle it like
// any other failed write.
Result<std::string> journalText(Journal const& journal) {
  try {
    return toJson(journal);
  } catch (std::exception const& e) {
    return Error{ErrorCode::io, std::string("the update journal can't be written: ") + e.what()};
  }
}

// Adds milliseconds to a nanosecond time and stops at the largest value instead of overflowing.
// From 5, a wait of 2 ms gives 2000005, a zero or negative wait gives 5, and a huge one gives the
// maximum, which in practice is no deadline.
std::int64_t deadlineAfter(std::int64_t now, milliseconds ms) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  std::int64_t const wait = ms.count() <= 0 ? 0 : (ms.count() > most / 1000000 ? most : ms.count() * 1000000);
  return now > most - wait ? most : now + wait;
}

// Logs a failure and also returns it, because callers differ: swapIn stops when the journal can't
// be saved, while undoMoves carries on.
Result<Unit> saveJournal(FileSystem& files, Workspace const& workspace, Journal const& journal, LogFn const& logFn) {
  auto text = journalText(journal);
  Result<Unit> written = text.ok() ? files.writeFile(workspace.journal(), text.value())
                                   : Result<Unit>(std::move(text.error()));
  if (!written.ok() && logFn) logFn("can't save the journal: " + written.error().message);
  return written;
}

// The return value says whether the files are back, and `saved` says whether the journal records
// it. The two can differ, since the last save may fail after a complete undo.
bool undoMoves(FileSystem& files, Workspace const& workspace, Journal& journal, RollbackReason reason,
               std::string const& detail, ApplyHost& host, LogFn const& logFn, bool* saved) {
  auto log = [&](std::string const& line) {
    if (logFn) logFn(line);
  };
  std::string const code(toString(reason));
  if (saved) *saved = false;
  log("rolling back (" + code + "): " + detail);
  // Recorded before the first file moves back, so that a run cut short here is seen as interrupted
  // by the next one. A failed save doesn't stop the undo.
  journal.state = JournalState::rollingBack;
  (void)saveJournal(files, workspace, journal, logFn);
  Swapper swapper = swapperFor(files, workspace, journal, host, logFn);
  auto undone = swapper.undo(journal.moves);
  // Up to three more tries follow the first, two seconds apart, which gives another program time
  // to let go of a file. Each try gets the same list of moves, so undo has to cope with entries
  // already put back.
  for (int retry = 0; !undone.ok() && retry < 3; ++retry) {
    log("the rollback is incomplete, trying again: " + undone.error().message);
    host.sleep(milliseconds(2000));
    undone = swapper.undo(journal.moves);
  }
  // The journal is left at rollingBack, the state that makes a later run take up the undo again.
  if (!undone.ok()) {
    log("the rollback is incomplete and will be retried on the next start: " + undone.error().message);
    return false;
  }
  journal.state = JournalState::rolledBack;
  journal.outcome = JournalOutcome{"rolled-back", code, detail};
  journal.reported = false;
  bool const written = saveJournal(files, workspace, journal, logFn).ok();
  if (saved) *saved = written;
  return true;
}

std::optional<std::int32_t> runningFromInstall(ApplyHost& host, Workspace const& workspace) {
  auto running = host.processesIn(workspace.installDir());
  auto const ours = host.processesIn(workspace.folder);
  // Processes running from the workspace folder are not counted, even when that folder lies inside
  // the installation; otherwise an installer started from there would wait for itself.
  std::erase_if(running, [&](std::int32_t pid) { return std::find(ours.begin(), ours.end(), pid) != ours.end(); });
  if (running.empty()) return std::nullopt;
  return running.front();
}

std::optional<std::int32_t> waitForInstallToQuit(ApplyHost& host, Workspace const& workspace, std::int64_t deadline,
                                                 milliseconds poll) {
  for (;;) {
    auto const running = runningFromInstall(host, workspace);
    // The look comes before the deadline test, so even a deadline already past gets one look. The
    // result is empty when everything has quit, or else one process that was still running.
    if (!running || host.now() >= deadline) return running;
    host.sleep(poll);
  }
}

Swapper swapperFor(FileSystem& files, Workspace const& workspace, Journal const& journal, ApplyHost& host,
                   LogFn const& logFn) {
  // The callback keeps a reference to the host, so the Swapper must not outlive it.
  return Swapper(files, workspace, journal.id, journal.retry, [&host](milliseconds ms) { host.sleep(ms); }, logFn);
}

std::optional<SwapFailure> swapIn(FileSystem& files, Workspace const& workspace, Journal& journal, ApplyHost& host,
                                  LogFn const& logFn) {
  auto plan = planSwap(files, workspace, journal.id, journal.preserve, journal.executable);
  if (!plan.ok()) return SwapFailure{RollbackReason::io, plan.error().message, false};
  // The whole plan is saved before the first move, because after an interruption the journal's
  // list is what tells the undo which entries to put back.
  journal.moves = std::move(plan.value());
  journal.state = JournalState::swapping;
  if (auto saved = saveJournal(files, workspace, journal, logFn); !saved.ok()) {
    // With an empty list, the roll-back that follows has no moves to undo.
    journal.moves.clear();  // nothing has moved yet
    return SwapFailure{RollbackReason::io, saved.error().message, false};
  }
  if (logFn) logFn("swapping " + std::to_string(journal.moves.size()) + " entries");

  if (auto swapped = swapperFor(files, workspace, journal, host, logFn).apply(journal.moves); !swapped.ok()) {
    auto const code = swapped.error().code;
    // Both codes are reported as a file in use. Run::apply has already probed the target for
    // writing, so a refusal at this point concerns a single entry rather than the whole folder.
    bool const busy = code == ErrorCode::inUse || code == ErrorCode::notWritable;
    return SwapFailure{busy ? RollbackReason::inUse : RollbackReason::io, swapped.error().message, true};
  }
  journal.state = JournalState::swapped;
  // Without this state on disk neither confirm nor a later run could tell that the swap was
  // complete, so a failed save counts as a failed swap, with files moved.
  if (auto saved = saveJournal(files, workspace, journal, logFn); !saved.ok())
    return SwapFailure{RollbackReason::io, saved.error().message, true};
  return std::nullopt;
}

Result<std::unique_ptr<RunningApp>> relaunch(ApplyHost& host, LaunchSpec const& spec, std::string const& what,
                                             LogFn const& logFn) {
  auto started = host.launch(spec);
  if (logFn) logFn("relaunching " + what + ": " + (started.ok() ? std::string("started") : started.error().message));
  return started;
}

LaunchSpec relaunchSpec(FileSystem& files, Workspace const& workspace, std::string const& id,
                        std::string_view executable, std::vector<std::string> const& args, std::string const& cwd) {
  LaunchSpec spec;
  auto program = workspace.resolve(Root::target, id, executable);
  spec.program = program.ok() ? program.value() : workspace.installDir();
  spec.args = args;
  auto const folder = pathFromUtf8(cwd);
  // The recorded working folder may be empty or gone by now; the target folder stands in, so that
  // the start doesn't fail for that reason alone.
  spec.cwd = !cwd.empty() && files.isDirectory(folder) ? folder : workspace.target;
  spec.env = {{kRelaunchVariable, id}};
  spec.detach = true;
  spec.platformHint = false;
  return spec;
}

ApplyResult resultOfJournal(Result<Journal> const& current, std::string const& id) {
  // A journal that can't be read or belongs to another attempt no longer waits for this one, and
  // the attempt counts as updated.
  if (!current.ok() || current.value().id != id) return ApplyResult::updated;
  switch (current.value().state) {
    case JournalState::rolledBack: return ApplyResult::rolledBack;
    // In both states files may be only partly moved, so neither version can be claimed to be in
    // place.
    case JournalState::rollingBack:
    case JournalState::swapping: return ApplyResult::failed;
    case JournalState::staged:
    case JournalState::swapped:
    case JournalState::confirmed: return ApplyResult::updated;
  }
  return ApplyResult::updated;
}

}  // namespace applydetail

namespace {

using applydetail::deadlineAfter;
using applydetail::journalText;
using applydetail::loadJournal;

// One pass over one workspace. It keeps references to the request, files, host and log function,
// so it must not outlive them; only the workspace is its own.
class Run {
 public:
  Run(ApplyRequest const& request, FileSystem& files, ApplyHost& host, LogFn const& logFn, Workspace workspace)
      : request(request), files(files), host(host), logFn(logFn), workspace(std::move(workspace)) {}

  ApplyResult apply(Journal journal, FileLock& lock);
  ApplyResult rollBack(Journal journal, RollbackReason reason, std::string const& detail);

 private:
  ApplyResult confirm(Journal const& journal, RunningApp& app);
  LaunchSpec relaunchSpec(Journal const& journal);
  void log(std::string const& line) const {
    if (logFn) logFn(line);
  }

  ApplyRequest const& request;
  FileSystem& files;
  ApplyHost& host;
  LogFn const& logFn;
  Workspace workspace;
};

LaunchSpec Run::relaunchSpec(Journal const& journal) {
  return applydetail::relaunchSpec(files, workspace, journal.id, journal.executable, journal.relaunchArgs,
                                   journal.relaunchCwd);
}

// The caller must hold the workspace lock, since this moves files and rewrites the journal. The
// journal is taken by value and changed here, so the caller's copy is out of date afterwards.
ApplyResult Run::rollBack(Journal journal, RollbackReason reason, std::string const& detail) {
  bool saved = false;
  bool const undone = applydetail::undoMoves(files, workspace, journal, reason, detail, host, logFn, &saved);
  // The program in place starts again either way. When the attempt could
  // not be put back or the journal could not say so, it is told, so that it
  // reports the problem instead of handing the same repair back at once.
  auto spec = relaunchSpec(journal);
  if (!undone || !saved) spec.env.emplace_back(kRepairFailedVariable, journal.id);
  (void)applydetail::relaunch(host, spec, undone ? "the previous version" : "the program in place", logFn);
  // A failed relaunch is logged but doesn't change the result, which speaks only of the files.
  return undone ? ApplyResult::rolledBack : ApplyResult::failed;
}

ApplyResult Run::apply(Journal journal, FileLock& lock) {
  // Probed before anything moves. Going through rollBack even so records the outcome and starts
  // the program again, which has already quit at this point.
  if (auto writable = files.probeWritable(workspace.target); !writable.ok())
    return rollBack(std::move(journal), RollbackReason::notWritable, writable.error().message);

  auto staged = workspace.resolve(Root::stage, journal.id, journal.executable);
  // Without this check the swap could succeed and leave an installation with no program to start.
  if (!staged.ok() || !files.exists(staged.value()))
    return rollBack(std::move(journal), RollbackReason::io, "the staged update has no " + journal.executable);

  // Whether or not anything moved, the program in place starts again.
  if (auto failed = applydetail::swapIn(files, workspace, journal, host, logFn))
    return rollBack(std::move(journal), failed->reason, failed->detail);
  log("swapped; starting " + journal.to);
  // Released before the launch so that other processes can take the lock and settle the attempt.
  // From here on, the local journal may be out of date.
  lock.release();

  auto started = host.launch(relaunchSpec(journal));
  if (!started.ok()) {
    auto again = FileLock::acquire(workspace.lock(), request.lockTimeoutMs);
    if (!again.ok()) return ApplyResult::failed;
    auto current = loadJournal(files, workspace);
    // While the lock was free another installer may have settled the attempt or begun a new one.
    // Only a journal still at swapped for this attempt is undone; otherwise someone else's result
    // would be overwritten.
    if (!current.ok() || current.value().id != journal.id || current.value().state != JournalState::swapped)
      return ApplyResult::failed;
    return rollBack(std::move(current.value()), RollbackReason::launchFailed,
                    "the new version couldn't be started: " + started.error().message);
  }
  return confirm(journal, *started.value());
}

// Polls in a fixed order: journal, exit code, deadline. A program that confirms and then quits at
// once therefore counts as updated, not as one that stopped while starting.
ApplyResult Run::confirm(Journal const& journal, RunningApp& app) {
  // With a confirm time of zero or less, the journal and the exit code are still looked at once
  // before the result is unconfirmed.
  auto const deadline = deadlineAfter(host.now(), journal.confirmMs);
  auto const waiting = [&](Result<Journal> const& current) {
    return current.ok() && current.value().id == journal.id && current.value().state == JournalState::swapped;
  };
  for (;;) {
    // Another installer (a repair) may have settled the attempt meanwhile:
    // the journal's final state is the result.
    if (auto current = loadJournal(files, workspace); !waiting(current)) {
      auto const result = applydetail::resultOfJournal(current, journal.id);
      if (result == ApplyResult::updated) log("the new version confirmed the update");
      return result;
    }
    if (auto const code = app.exitCode()) {
      auto lock = FileLock::acquire(workspace.lock(), request.lockTimeoutMs);
      if (!lock.ok()) return ApplyResult::failed;
      auto current = loadJournal(files, workspace);
      // The program may have confirmed between the first look and its exit, so the journal is read
      // again under the lock before anything is undone.
      if (!waiting(current)) return applydetail::resultOfJournal(current, journal.id);
      return rollBack(std::move(current.value()), RollbackReason::exited,
                      "the new version exited with code " + std::to_string(*code) + " before it finished starting");
    }
    if (host.now() < deadline) {
      host.sleep(request.pollMs);
      continue;
    }
    // Running out of time undoes nothing: the new version may just be slow. The journal stays at
    // swapped, which can still be confirmed, or rolled back by a repair.
    log("no confirmation yet; the new version's startup() will confirm when it gets there");
    return ApplyResult::unconfirmed;
  }
}

// Notes why the installer gave up before it took the lock in the journal of
// the attempt, when that journal still waits for it.
void recordFailure(ApplyRequest const& request, FileSystem& files, Workspace const& workspace, LogFn const& log,
                   std::string const& text) {
  if (log) log(text);
  // Waits only a second, as giving up here loses no more than the note; the caller's result stays
  // the same.
  auto lock = FileLock::acquire(workspace.lock(), milliseconds(1000));
  if (!lock.ok()) return;
  auto journal = loadJournal(files, workspace);
  // Another attempt, or a state past staged, means someone else has moved on, and the note must
  // not overwrite their journal.
  if (!journal.ok() || journal.value().id != request.id || journal.value().state != JournalState::staged) return;
  // The state remains staged, so the attempt can be applied by a later run.
  journal.value().lastError = text;
  if (auto written = journalText(journal.value()); written.ok())
    (void)files.writeFile(workspace.journal(), written.value());
}

}  // namespace

ApplyResult runApply(ApplyRequest const& request, FileSystem& files, ApplyHost& host, LogFn const& log) {
  auto const say = [&](std::string const& line) {
    if (log) log(line);
  };
  auto const found = Workspace::fromWork(request.work);
  if (!found) {
    say("not a brixupdate workspace: " + toUtf8(request.work));
    return ApplyResult::failed;
  }
  Workspace const& workspace = *found;
  say(std::string(request.repair ? "repairing " : "applying ") + request.id + " in " + toUtf8(workspace.target));

  auto const early = loadJournal(files, workspace);
  // This first read happens without the lock and serves only to learn how long to wait; what to do
  // is decided from the later read. With no readable journal the wait is 60 seconds.
  milliseconds const exitMs = early.ok() ? early.value().exitMs : milliseconds(60000);

  if (request.appProcess && !host.waitForExit(*request.appProcess, exitMs)) {
    recordFailure(request, files, workspace, log,
                  "the app (process " + std::to_string(request.appProcess->pid) + ") didn't exit within " +
                      std::to_string(exitMs.count()) + " ms");
    return ApplyResult::appStillRunning;
  }

  // Programs of the installation must be gone while the lock is held, so
  // the look is repeated under the lock: a copy started meanwhile holds the
  // lock back until it ends too.
  auto const deadline = deadlineAfter(host.now(), exitMs);
  std::optional<FileLock> held;
  for (;;) {
    if (auto const running = applydetail::waitForInstallToQuit(host, workspace, deadline, request.pollMs)) {
      recordFailure(request, files, workspace, log,
                    "another program from " + toUtf8(workspace.installDir()) + " is still running (process " +
                        std::to_string(*running) + ")");
      return ApplyResult::appStillRunning;
    }
    auto lock = FileLock::acquire(workspace.lock(), request.lockTimeoutMs);
    if (!lock.ok()) {
      say(lock.error().message);
      return ApplyResult::busy;
    }
    if (!applydetail::runningFromInstall(host, workspace)) {
      // Held until this function returns, unless Run::apply releases it earlier to start the new
      // version.
      held = std::move(lock.value());
      break;
    }
    // Let go before sleeping, so others aren't blocked meanwhile. Past the deadline there is no
    // sleep, and the next look either ends the run or tries for the lock once more.
    lock.value().release();
    if (host.now() < deadline) host.sleep(request.pollMs);
  }

  auto journal = loadJournal(files, workspace);
  if (!journal.ok()) {
    say("no update to apply: " + journal.error().message);
    return ApplyResult::nothingToDo;
  }

  Run run(request, files, host, log, workspace);
  auto const state = journal.value().state;
  // In these two states the files may be a mix of both versions, so they are rolled back whether
  // or not a repair was asked for.
  bool const interrupted = state == JournalState::swapping || state == JournalState::rollingBack;
  if (request.repair) {
    // Only a repair undoes a finished swap; an ordinary run leaves it to be confirmed. The
    // attempt's id is not compared, so a repair acts on whichever attempt the journal holds.
    if (interrupted || state == JournalState::swapped)
      return run.rollBack(std::move(journal.value()), RollbackReason::interrupted, kInterruptedDetail);
    say("nothing to repair: the journal is " + toString(state));
    return ApplyResult::nothingToDo;
  }
  // The id must match, so that an installer started for an older attempt doesn't apply a newer
  // one.
  if (state == JournalState::staged && journal.value().id == request.id)
    return run.apply(std::move(journal.value()), *held);
  if (interrupted) return run.rollBack(std::move(journal.value()), RollbackReason::interrupted, kInterruptedDetail);
  say("nothing to do: the journal is " + toString(state) + " for attempt " + journal.value().id);
  return ApplyResult::nothingToDo;
}

}  // namespace brixupdate
