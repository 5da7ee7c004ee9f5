#include "brixupdate/src/install/ElevatedApply.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Workspace.h"

namespace brixupdate {

using std::chrono::milliseconds;

namespace {

using applydetail::deadlineAfter;
using applydetail::loadJournal;

milliseconds clampWait(milliseconds wait) {
  return std::clamp(wait, milliseconds(1000), milliseconds(600000));
}

// The per-user workspace's marker files, by the names the request's folder
// gives them.
std::filesystem::path userFile(std::filesystem::path const& root, std::string_view prefix, std::string const& id,
                               std::string_view suffix) {
  if (root.empty() || !isValidId(id)) return {};
  return root / pathFromUtf8(std::string(prefix) + id + std::string(suffix));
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
  auto const exitedNote = userFile(request.userWorkspace, "exited-", request.id, "");
  auto const confirmedMark = userFile(request.userWorkspace, "confirmed-", request.id, "");
  auto const outcomeFile = userFile(request.userWorkspace, "outcome-", request.id, ".json");
  say("waiter for attempt " + request.id);

  auto const exitWait = clampWait(request.exitMs);
  if (app && !host.waitForExit(*app, exitWait)) return ApplyResult::appStillRunning;

  std::unique_ptr<RunningApp> relaunched;
  auto const relaunch = [&](char const* word) {
    LaunchSpec spec;
    auto program = workspace.resolve(Root::target, request.id, request.executable);
    spec.program = program.ok() ? program.value() : workspace.target;
    spec.args = request.relaunchArgs;
    auto const cwd = pathFromUtf8(request.relaunchCwd);
    spec.cwd = !request.relaunchCwd.empty() && files.isDirectory(cwd) ? cwd : workspace.target;
    spec.env = {{kRelaunchVariable, request.id}};
    spec.detach = true;
    auto started = host.launch(spec);
    say(std::string("relaunching the ") + word + " version: " +
        (started.ok() ? std::string("started") : started.error().message));
    if (started.ok()) relaunched = std::move(started.value());
  };

  auto const deadline =
      deadlineAfter(deadlineAfter(deadlineAfter(host.now(), milliseconds(600000)), exitWait), clampWait(request.confirmMs));
  bool elevatedEnded = false;
  bool noteWritten = false;
  ApplyResult result = ApplyResult::failed;
  for (;;) {
    enum class Finish { none, swapped, notSwapped } finish = Finish::none;
    auto journal = loadJournal(files, workspace);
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
        if (!relaunched) relaunch("new");
        break;
      }
      if (state == JournalState::swapped) {
        if (!relaunched) {
          relaunch("new");
        } else if (!noteWritten) {
          if (auto const code = relaunched->exitCode(); code && !files.exists(confirmedMark)) {
            if (!exitedNote.empty()) (void)files.writeFile(exitedNote, std::to_string(*code));
            say("the new version exited with code " + std::to_string(*code) + " before confirming");
            noteWritten = true;
          }
        }
        if (elevatedEnded) finish = Finish::swapped;
      } else if (elevatedEnded) {
        finish = Finish::notSwapped;
      }
    } else if (elevatedEnded) {
      if (!outcomeFile.empty())
        (void)files.writeFile(outcomeFile,
                              "{\"detail\":\"the administrator helper stopped before it changed anything\","
                              "\"reason\":\"elevation-failed\",\"result\":\"rolled-back\"}");
      finish = Finish::notSwapped;
    }

    if (finish != Finish::none) {
      if (!relaunched) relaunch(finish == Finish::swapped ? "new" : "previous");
      result = finish == Finish::swapped ? ApplyResult::unconfirmed : ApplyResult::failed;
      break;
    }
    if (elevated && host.waitForExit(*elevated, milliseconds(0))) {
      elevatedEnded = true;
      continue;
    }
    if (host.now() < deadline) {
      host.sleep(poll);
      continue;
    }
    result = ApplyResult::failed;
    if (!relaunched) relaunch("previous");
    break;
  }
  relaunched.reset();
  return result;
}

// ---------------------------------------------------------------------------
// The elevated install.

ApplyResult runElevated(ElevationRequest const& request, std::optional<ProcessIdentity> const& app, FileSystem& files,
                        ApplyHost& host, LogFn const& log, ElevatedEnvironment const& env) {
  (void)app;
  (void)files;
  (void)host;
  auto const say = [&](std::string const& line) {
    if (log) log(line);
  };
  say(std::string("elevated helper: ") + (request.repair ? "repairing " : "installing ") + request.id + " in " +
      toUtf8(env.install));
  auto admin = env.checkAdminOnly ? env.checkAdminOnly(env.install) : checkAdminOnly(env.install);
  if (!admin.ok()) {
    say("refusing to run elevated: " + admin.error().message);
    return ApplyResult::refused;
  }
  say("refusing to run elevated: the administrator install isn't available in this build");
  return ApplyResult::refused;
}

}  // namespace brixupdate
