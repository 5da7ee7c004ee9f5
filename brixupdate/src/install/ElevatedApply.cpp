/*
 * Updates an installation through two cooperating sides that meet only in files. runWaiter starts
 * the program again and follows the journal, while runElevated checks the request, swaps the files
 * in and writes that journal. Word flows back through the user workspace: a confirmed mark makes
 * the elevated side close the attempt, and an exit note written by the waiter makes it roll the
 * swap back. The elevated side runs in a fixed order: refusals first, then waiting for programs to
 * quit, then the lock, settling the previous attempt, and the install itself. Both sides match
 * journals by attempt id, so one left by another attempt is not taken for this one.
 */
#include "brixupdate/src/install/ElevatedApply.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/core/Version.h"
#include "brixupdate/src/install/FileLock.h"
#include "brixupdate/src/install/Swap.h"
#include "brixupdate/src/install/Workspace.h"
#include "brixupdate/src/package/PackageReader.h"
#include "brixupdate/src/package/Verify.h"
#include "brixupdate/src/platform/NativeFile.h"

namespace brixupdate {

using std::chrono::milliseconds;

namespace {

using applydetail::deadlineAfter;
using applydetail::loadJournal;

// Keeps a requested wait between one second and ten minutes: 0 becomes 1000 ms, 30000 ms stays,
// and an hour becomes 600000 ms.
milliseconds clampWait(milliseconds wait) {
  return std::clamp(wait, milliseconds(1000), milliseconds(600000));
}

}  // namespace

// ---------------------------------------------------------------------------
// The waiter.

ApplyResult runWaiter(ElevationRequest const& request, std::optional<ProcessIdentity> const& app,
                      std::optional<ProcessIdentity> const& elevated, FileSystem& files, ApplyHost& host,
                      LogFn const& log, milliseconds poll) {
  auto const say = [&](std::string const& line) {
    if (log) log(line);
  };
  auto const workspace = Workspace::forInstall(request.install, Layout::folder);
  auto const user = UserWorkspace::at(request.userWorkspace);
  auto const exitedNote = user.exited(request.id);
  auto const confirmedMark = user.confirmed(request.id);
  auto const outcomeFile = user.outcome(request.id);
  say("waiter for attempt " + request.id);

  auto const exitWait = clampWait(request.exitMs);
  // While the old program still runs nothing may be started, so this returns before any launch or
  // note.
  if (app && !host.waitForExit(*app, exitWait)) return ApplyResult::appStillRunning;

  // Stays null when a launch fails, so a later pass that still finds the journal `swapped` tries
  // again.
  std::unique_ptr<RunningApp> relaunched;
  // The word only reaches the log line. Either way the same executable with the same arguments is
  // started, and the files in place decide which version that is.
  auto const relaunch = [&](char const* word) {
    auto started = applydetail::relaunch(host,
                                         applydetail::relaunchSpec(files, workspace, request.id, request.executable,
                                                                   request.relaunchArgs, request.relaunchCwd),
                                         std::string("the ") + word + " version", log);
    if (started.ok()) relaunched = std::move(started.value());
  };

  // Ten minutes for the helper's own work plus both clamped waits: with exitMs 30000 and confirmMs
  // 60000 the waiter gives up after 690 seconds.
  auto const deadline =
      deadlineAfter(deadlineAfter(deadlineAfter(host.now(), milliseconds(600000)), exitWait), clampWait(request.confirmMs));
  bool elevatedEnded = false;
  bool noteWritten = false;
  ApplyResult result = ApplyResult::failed;
  for (;;) {
    // Set only once the helper has ended without leaving a final state, when nobody is left to
    // move the journal on.
    enum class Finish { none, swapped, notSwapped } finish = Finish::none;
    auto journal = loadJournal(files, workspace);
    // A journal with another id belongs to an earlier attempt the helper has not replaced yet; it
    // is ignored while the helper runs.
    if (journal.ok() && journal.value().id == request.id) {
      auto const state = journal.value().state;
      if (state == JournalState::rolledBack) {
        // A relaunched new version that still runs is left alone.
        if (!relaunched || relaunched->exitCode()) relaunch("previous");
        result = ApplyResult::rolledBack;
        break;
      }
      if (state == JournalState::confirmed) {
        result = ApplyResult::updated;
        // Nothing was started if the journal went to confirmed between two polls or every launch
        // failed, so the program still has to be brought up.
        if (!relaunched) relaunch("new");
        break;
      }
      if (state == JournalState::swapped) {
        // The first pass that sees `swapped` starts the new version; later passes watch whether it
        // ends too early.
        if (!relaunched) {
          relaunch("new");
        } else if (!noteWritten) {
          // The exit status is read before the mark is looked for, so a program that confirms and
          // then quits is not reported: its mark already exists when the exit is seen. The note is
          // what waitForWord reads to roll back, and noteWritten keeps it to one write.
          if (auto const code = relaunched->exitCode(); code && !files.exists(confirmedMark)) {
            if (!exitedNote.empty()) (void)files.writeFile(exitedNote, std::to_string(*code));
            say("the new version exited with code " + std::to_string(*code) + " before confirming");
            noteWritten = true;
          }
        }
        // The helper may end while the new version is still silent, as waitForWord does at its
        // deadline; the swap then stands and the result is `unconfirmed`.
        if (elevatedEnded) finish = Finish::swapped;
      } else if (elevatedEnded) {
        // The helper ended in a state such as `swapping` or `rolling-back`, which is reported as
        // `failed`.
        finish = Finish::notSwapped;
      }
    } else if (elevatedEnded) {
      // No journal of this attempt exists, so the outcome file is the only place left to record
      // why nothing came of it.
      if (!outcomeFile.empty())
        (void)files.writeFile(outcomeFile, outcomeJson(RollbackReason::elevationFailed,
                                                       "the administrator helper stopped before it changed anything"));
      finish = Finish::notSwapped;
    }

    if (finish != Finish::none) {
      if (!relaunched) relaunch(finish == Finish::swapped ? "new" : "previous");
      result = finish == Finish::swapped ? ApplyResult::unconfirmed : ApplyResult::failed;
      break;
    }
    // A zero timeout only asks whether the helper has ended. The loop then reads the journal once
    // more before deciding, because the helper may have written its last state after this pass
    // loaded it.
    if (elevated && host.waitForExit(*elevated, milliseconds(0))) {
      elevatedEnded = true;
      continue;
    }
    if (host.now() < deadline) {
      host.sleep(poll);
      continue;
    }
    // Out of time with the helper still going or unknown: the user gets the program back if none
    // was started, and the attempt counts as failed.
    result = ApplyResult::failed;
    if (!relaunched) relaunch("previous");
    break;
  }
  relaunched.reset();
  return result;
}

// ---------------------------------------------------------------------------
// The elevated install.

namespace {

constexpr char const kConfigName[] = "brixupdate.json";

// Copies a file that must not grow past `cap` bytes into a new file.
Result<Unit> copyCapped(std::filesystem::path const& from, std::filesystem::path const& to, std::uint64_t cap) {
  auto source = TRY(NativeFile::open(from, NativeFile::Mode::readOnly, 0));
  auto destination = TRY(NativeFile::open(to, NativeFile::Mode::createNew, 0644));
  // Copies in blocks of 256 KiB, so memory use does not grow with the package.
  std::vector<std::uint8_t> block(262144);
  std::uint64_t total = 0;
  for (;;) {
    auto got = TRY(source.read(block));
    if (got == 0) break;
    total += got;
    // Checked before the write, so the copy never exceeds the cap. With a cap of 300000 and a
    // longer source, the first 262144 bytes are written, and a full second block brings the total
    // to 524288 and stops the copy. A source shorter than the cap passes here; extractVerified
    // judges the copy.
    if (total > cap) return Error{ErrorCode::sizeMismatch, "the package is larger than its signed size"};
    auto written = destination.write({block.data(), static_cast<std::size_t>(got)});
    if (!written.ok()) return written;
  }
  return destination.flush();
}

// The exit status the waiter noted: its leading digits (a "-" allowed
// first), or "unknown".
std::string exitText(Result<std::string> const& note) {
  // The result ends up in the log and the journal, so only a number is taken from the note: "3
  // extra" gives "3", "-11" stays "-11", "12-3" gives "12", and an empty or unreadable note gives
  // "unknown".
  std::string text;
  if (note.ok()) {
    for (char const c : note.value()) {
      if ((c >= '0' && c <= '9') || (c == '-' && text.empty())) {
        text += c;
        continue;
      }
      break;
    }
  }
  // Eleven characters fit the longest 32-bit status, "-2147483648".
  if (text.empty() || text == "-" || text.size() > 11) return "unknown";
  return text;
}

// The elevated side's work once runElevated holds the workspace lock. Call either repair() alone,
// or settlePrevious() and then install() if it returned nothing. Request, files, host, log and
// environment are kept as references and must outlive the object.
class Elevated {
 public:
  Elevated(ElevationRequest const& request, FileSystem& files, ApplyHost& host, LogFn const& logFn,
           ElevatedEnvironment const& env, InstallConfig config, Workspace workspace)
      : request(request),
        files(files),
        host(host),
        logFn(logFn),
        env(env),
        config(std::move(config)),
        workspace(std::move(workspace)) {}

  ApplyResult repair();
  // A value ends the run with that result; nullopt means the install may go on.
  std::optional<ApplyResult> settlePrevious();
  // Takes the caller's lock because it gives it up early, between the swap and the wait for the
  // new version.
  ApplyResult install(FileLock& lock);

 private:
  ApplyResult rollBack(Journal journal, RollbackReason reason, std::string const& detail);
  Result<Unit> save(Journal const& journal);
  // The journal of this request's attempt: which program, from which version to which.
  Journal journalOfRequest() const;
  void retire(std::string const& id);
  ApplyResult reject(RollbackReason reason, std::string const& detail);
  Result<Unit> extractVerified(std::filesystem::path const& copy);
  ApplyResult waitForWord(Journal const& journal);
  // The id becomes a folder name that is deleted and created, which is why runElevated checks it
  // before building this object.
  std::filesystem::path elevatedFolder() const { return workspace.folder / "elevated" / pathFromUtf8(request.id); }
  void log(std::string const& line) const {
    if (logFn) logFn(line);
  }

  ElevationRequest const& request;
  FileSystem& files;
  ApplyHost& host;
  LogFn const& logFn;
  ElevatedEnvironment const& env;
  // Empty for a repair, since runElevated reads the install description only for an install;
  // repair() must not depend on it.
  InstallConfig config;
  Workspace workspace;
};

Result<Unit> Elevated::save(Journal const& journal) {
  return applydetail::saveJournal(files, workspace, journal, logFn);
}

Journal Elevated::journalOfRequest() const {
  Journal journal;
  journal.id = request.id;
  journal.app = config.app;
  // The old version comes from the installation's own description, read before the swap, not from
  // the request.
  journal.from = config.version;
  journal.to = request.update.version;
  journal.executable = config.executable;
  return journal;
}

// Takes the journal by value because undoMoves changes it while recording. `failed` means files
// are still out of place and the journal stays `rolling-back` for a later repair.
ApplyResult Elevated::rollBack(Journal journal, RollbackReason reason, std::string const& detail) {
  if (!applydetail::undoMoves(files, workspace, journal, reason, detail, host, logFn)) return ApplyResult::failed;
  return ApplyResult::rolledBack;
}

// Works on whichever attempt the journal names, without comparing it to the request's id. A
// journal that can't be loaded means nothing to repair.
ApplyResult Elevated::repair() {
  auto journal = loadJournal(files, workspace);
  if (!journal.ok()) return ApplyResult::nothingToDo;
  auto const state = journal.value().state;
  // `swapped` is put back here too, unlike in settlePrevious, which accepts such an attempt as
  // good.
  if (state == JournalState::swapping || state == JournalState::swapped || state == JournalState::rollingBack)
    return rollBack(std::move(journal.value()), RollbackReason::interrupted, kInterruptedDetail);
  log("nothing to repair: the journal is " + toString(state));
  return ApplyResult::nothingToDo;
}

// Moves the attempt's staged and backup folders into the trash; a failed move is only logged. The
// random prefix gives each folder its own name there, since both end in the same id.
void Elevated::retire(std::string const& id) {
  for (auto const& folder : {workspace.attempt(id), workspace.backup(id)}) {
    if (folder.empty() || !files.exists(folder)) continue;
    auto moved = files.move(folder, workspace.trash() / pathFromUtf8(randomId() + "-" + id));
    if (!moved.ok()) log("can't retire " + toUtf8(folder) + ": " + moved.error().message);
  }
}

// Closes whatever attempt the journal still describes so a new one can start: half-done moves are
// put back, a finished swap is accepted, then its folders and journal are cleared away.
std::optional<ApplyResult> Elevated::settlePrevious() {
  auto loaded = loadJournal(files, workspace);
  if (!loaded.ok()) return std::nullopt;
  Journal journal = std::move(loaded.value());
  // A journal with this id shows that an earlier run already recorded this request, whatever came
  // of it, so it is not run twice.
  if (journal.id == request.id) {
    log("this request was already handled");
    return ApplyResult::nothingToDo;
  }
  if (journal.state == JournalState::swapping || journal.state == JournalState::rollingBack) {
    // A new swap must not build on files that are partly moved, so a roll-back that can't finish
    // ends the run.
    if (rollBack(journal, RollbackReason::interrupted, kInterruptedDetail) == ApplyResult::failed) return ApplyResult::failed;
  } else if (journal.state == JournalState::swapped) {
    // The files of the finished swap stay in place; only the record changes, from waiting to
    // confirmed.
    journal.state = JournalState::confirmed;
    journal.outcome = JournalOutcome{"updated", "", ""};
    (void)save(journal);
  }
  retire(journal.id);
  // A journal's id names the archive only when it is a valid id.
  std::string const name = utcStamp() + (isValidId(journal.id) ? "-" + journal.id : std::string()) + "-journal.json";
  // Moving the journal away keeps it among the logs. If that fails the install still goes on, and
  // the next save writes over it.
  if (auto moved = files.move(workspace.journal(), workspace.logs() / pathFromUtf8(name)); !moved.ok())
    log("can't archive the old journal: " + moved.error().message);
  return std::nullopt;
}

// Only for failures before anything has moved: it deletes the staged files and restores nothing.
// The attempt is still recorded as rolled back under this request's id, because that is the state
// on which the waiter starts the previous version and stops polling.
ApplyResult Elevated::reject(RollbackReason reason, std::string const& detail) {
  std::string const code(toString(reason));
  log("refusing the update (" + code + "): " + detail);
  (void)files.removeAll(elevatedFolder());
  // An id the workspace gives no folder for yields an empty path, which must not reach removeAll.
  if (auto attempt = workspace.attempt(request.id); !attempt.empty()) (void)files.removeAll(attempt);
  Journal journal = journalOfRequest();
  journal.state = JournalState::rolledBack;
  journal.outcome = JournalOutcome{"rolled-back", code, detail};
  (void)save(journal);
  return ApplyResult::rolledBack;
}

Result<Unit> Elevated::extractVerified(std::filesystem::path const& copy) {
  // The package is read through this open file and not opened again by path, so the bytes
  // extracted come from the file that was checked. It is declared before the reader, whose
  // callback refers to it, and so outlives it.
  NativeFile file = TRY(openVerifiedPackage(copy, request.update, {}, {}));
  PackageReader::Options options;
  options.maxExpandedBytes = env.maxExpandedBytes;
  options.maxEntries = env.maxEntries;
  options.allowLinks = false;
  options.bundle = false;
  auto reader = TRY(PackageReader::open(
      [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.readAt(offset, out).ok(); },
      request.update.size, options));
  // Leftovers of the same id are cleared first, so that the stage holds only what this package
  // contains.
  auto const attempt = workspace.attempt(request.id);
  (void)files.removeAll(attempt);
  if (auto made = files.createDirectories(attempt); !made.ok()) return made;
  return reader->extractTo(workspace.stage(request.id), {}, {});
}

// Each check before the swap ends in reject(), which leaves the installed files alone. Only a swap
// that fails after moving entries needs rollBack().
ApplyResult Elevated::install(FileLock& lock) {
  // Comes first because the later checks and the copy rely on the version, platform, size and hash
  // in request.update. The keys are those of the installation's description, not of the request.
  if (auto verified = verifyUpdateSignature(config.app, request.update, config.publicKeys); !verified.ok())
    return reject(RollbackReason::rejected, verified.error().message);
  auto const offered = Version::parse(request.update.version);
  auto const installed = Version::parse(config.version);
  // An equal or older version is refused, as is one that can't be parsed on either side: with
  // 1.4.0 installed, 1.4.0 is refused and 1.5.0 goes on.
  if (!offered || !installed || !(*offered > *installed))
    return reject(RollbackReason::rejected, "version " + request.update.version + " is not newer than the installed " + config.version);
  // An empty platform list means the installation sets no restriction.
  if (!config.platforms.empty() &&
      std::find(config.platforms.begin(), config.platforms.end(), request.update.platform) == config.platforms.end())
    return reject(RollbackReason::rejected, "the package is for " + request.update.platform + ", which this install doesn't run");
  if (request.update.size > env.maxPackageBytes) return reject(RollbackReason::rejected, "the package is larger than the limit");

  auto const folder = elevatedFolder();
  (void)files.removeAll(folder);
  if (auto made = files.createDirectories(folder); !made.ok()) return reject(RollbackReason::io, made.error().message);
  // The folder is restricted before the package is copied into it, so the copy is never written to
  // a folder with looser access. The environment may supply its own function for this.
  auto const restrict = env.restrictToAdmins ? env.restrictToAdmins : ElevatedEnvironment::FolderCheck(restrictToAdmins);
  if (auto restricted = restrict(folder); !restricted.ok()) return reject(RollbackReason::io, restricted.error().message);

  auto const copy = folder / "package.zip";
  // From here on only the copy is used; a later change to request.package has no effect on what
  // gets installed. The signed size is the copy's cap.
  if (auto copied = copyCapped(request.package, copy, request.update.size); !copied.ok())
    return reject(RollbackReason::rejected, "the package couldn't be copied for verification: " + copied.error().message);
  if (auto extracted = extractVerified(copy); !extracted.ok()) {
    auto const code = extracted.error().code;
    // A full or unwritable disk says nothing against the package, so it is recorded as `io`; every
    // other failure counts as a rejected package.
    bool const io = code == ErrorCode::diskFull || code == ErrorCode::notWritable;
    return reject(io ? RollbackReason::io : RollbackReason::rejected, extracted.error().message);
  }
  (void)files.removeAll(folder);

  auto program = workspace.resolve(Root::stage, request.id, config.executable);
  // Checked in the stage, while refusing is still cheap: after a swap without this file there
  // would be no program to relaunch.
  if (!program.ok() || !files.exists(program.value())) return reject(RollbackReason::rejected, "the update has no " + config.executable);

  Journal journal = journalOfRequest();
  // What to preserve is taken from the installed description, whereas the relaunch arguments and
  // folder below come from the request.
  journal.preserve = config.preserve;
  journal.package = toHex(ByteView(request.update.sha256.data(), request.update.sha256.size()));
  journal.relaunchArgs = request.relaunchArgs;
  journal.relaunchCwd = request.relaunchCwd;
  journal.exitMs = clampWait(request.exitMs);
  journal.confirmMs = clampWait(request.confirmMs);
  journal.layout = Layout::folder;

  // Before anything moved the update is refused; after, it is put back.
  if (auto failed = applydetail::swapIn(files, workspace, journal, host, logFn)) {
    if (!failed->moved) return reject(failed->reason, failed->detail);
    return rollBack(std::move(journal), failed->reason, failed->detail);
  }
  // Held until the swap is recorded, then released, because waitForWord takes it again for its own
  // journal changes and the wait can last up to ten minutes.
  lock.release();
  return waitForWord(journal);
}

// Polls the two files in the user workspace until one appears or the confirm time runs out. The
// lock is taken only once there is something to record.
ApplyResult Elevated::waitForWord(Journal const& journal) {
  auto const user = UserWorkspace::at(request.userWorkspace);
  auto const confirmedMark = user.confirmed(request.id);
  auto const exitedNote = user.exited(request.id);
  auto const deadline = deadlineAfter(host.now(), clampWait(request.confirmMs));
  // The journal may have changed while the lock was free, so it is loaded again under the lock and
  // altered only if it is still this attempt in `swapped`.
  auto const waiting = [&](Result<Journal> const& current) {
    return current.ok() && current.value().id == journal.id && current.value().state == JournalState::swapped;
  };
  for (;;) {
    // Looked for before the exit note, so a confirmation wins when both exist.
    if (!confirmedMark.empty() && files.exists(confirmedMark)) {
      auto lock = FileLock::acquire(workspace.lock(), env.lockTimeoutMs);
      // Without the lock the journal stays `swapped` and the result is still `updated`;
      // settlePrevious of a later install then marks it confirmed.
      if (lock.ok()) {
        auto current = loadJournal(files, workspace);
        if (waiting(current)) {
          current.value().state = JournalState::confirmed;
          current.value().outcome = JournalOutcome{"updated", "", ""};
          (void)save(current.value());
          retire(journal.id);
        }
      }
      log("the new version confirmed the update");
      return ApplyResult::updated;
    }
    if (!exitedNote.empty() && files.exists(exitedNote)) {
      auto const code = exitText(files.readFile(exitedNote, 64));
      auto lock = FileLock::acquire(workspace.lock(), env.lockTimeoutMs);
      // Nothing may be moved back without the lock, so the swap stays as it is.
      if (!lock.ok()) return ApplyResult::failed;
      auto current = loadJournal(files, workspace);
      // Someone else has already settled the attempt; their record decides the result and no files
      // are moved.
      if (!waiting(current)) return applydetail::resultOfJournal(current, journal.id);
      return rollBack(std::move(current.value()), RollbackReason::exited,
                      "the new version exited with code " + code + " before it finished starting");
    }
    if (host.now() >= deadline) {
      log("no word from the new version yet; its startup() will confirm when it gets there");
      // Silence is not treated as failure: the new files stay and the journal remains `swapped`.
      return ApplyResult::unconfirmed;
    }
    host.sleep(env.pollMs);
  }
}

}  // namespace

// Refusals come before anything is created or changed on disk, and both waits come before the
// lock, so a slow program does not keep the workspace locked.
ApplyResult runElevated(ElevationRequest const& request, std::optional<ProcessIdentity> const& app, FileSystem& files,
                        ApplyHost& host, LogFn const& log, ElevatedEnvironment const& env) {
  auto const say = [&](std::string const& line) {
    if (log) log(line);
  };
  say(std::string("elevated helper: ") + (request.repair ? "repairing " : "installing ") + request.id + " in " +
      toUtf8(env.install));
  auto const adminOnly = env.checkAdminOnly ? env.checkAdminOnly : ElevatedEnvironment::FolderCheck(checkAdminOnly);
  if (auto admin = adminOnly(env.install); !admin.ok()) {
    say("refusing to run elevated: " + admin.error().message);
    return ApplyResult::refused;
  }
  // The id names folders an administrator deletes and creates.
  if (!isValidId(request.id)) {
    say("refusing to run elevated: the request's id is not a valid id");
    return ApplyResult::refused;
  }

  InstallConfig config;
  // A repair works from the journal alone, so it goes ahead even when the install description
  // can't be read.
  if (!request.repair) {
    // The install description lies in the installation's resources folder.
    auto text = files.readFile(env.install / "Resources" / kConfigName, 65536);
    if (!text.ok()) {
      say(std::string("refusing to run elevated: no ") + kConfigName + " in the install folder (" +
          text.error().message + ")");
      return ApplyResult::refused;
    }
    auto parsed = parseInstallConfig(text.value());
    if (!parsed.ok()) {
      say("refusing to run elevated: " + parsed.error().message);
      return ApplyResult::refused;
    }
    config = std::move(parsed.value());
  }

  auto const workspace = Workspace::forInstall(env.install, Layout::folder);
  // A missing workspace is fine and is created below; an existing one must be a real folder that
  // passes the same administrator check as the installation.
  if (files.exists(workspace.folder)) {
    if (!files.isDirectory(workspace.folder)) {
      say("refusing to run elevated: " + toUtf8(workspace.folder) + " is a link or a file");
      return ApplyResult::refused;
    }
    if (auto admin = adminOnly(workspace.folder); !admin.ok()) {
      say("refusing to run elevated: " + admin.error().message + "; an administrator can delete " +
          toUtf8(workspace.folder));
      return ApplyResult::refused;
    }
  }

  auto const wait = clampWait(request.exitMs);
  if (app && !host.waitForExit(*app, wait)) {
    say("the app (process " + std::to_string(app->pid) + ") didn't exit");
    return ApplyResult::appStillRunning;
  }
  // The named app has ended, but another copy or a helper program may still run from the folder.
  // This wait gets the full time again, so exitMs 30000 can mean up to 60 seconds in all.
  if (auto const running =
          applydetail::waitForInstallToQuit(host, workspace, deadlineAfter(host.now(), wait), env.pollMs)) {
    say("another program from the install folder is still running (process " + std::to_string(*running) + ")");
    return ApplyResult::appStillRunning;
  }

  if (auto made = files.createDirectories(workspace.folder); !made.ok()) {
    say(made.error().message);
    return ApplyResult::failed;
  }
  // Lives until the function returns, so it covers repair() and settlePrevious() entirely;
  // install() releases it sooner.
  auto lock = FileLock::acquire(workspace.lock(), env.lockTimeoutMs);
  if (!lock.ok()) {
    say(lock.error().message);
    return ApplyResult::busy;
  }
  Elevated elevated(request, files, host, log, env, std::move(config), workspace);
  if (request.repair) return elevated.repair();
  // Must precede the two removals below: it may need old backups for a roll-back, and the folders
  // it retires to the trash are then deleted in the same run.
  if (auto settled = elevated.settlePrevious()) return *settled;
  (void)files.removeAll(workspace.trash());
  (void)files.removeAll(workspace.folder / "elevated");
  return elevated.install(lock.value());
}

}  // namespace brixupdate
