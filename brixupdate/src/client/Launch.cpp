// Handing an attempt to the installer program: its copy in the attempt's run
// folder, its command line, and the launch step that starts it.
#include <string>
#include <utility>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/FileLock.h"

namespace brixupdate {

namespace {

Error noLongerStaged(std::string const& id) {
  return Error{ErrorCode::invalidArgument, "update " + id + " is no longer staged"};
}

// The first of the helper's copies that exists; the error names the first.
Result<std::filesystem::path> firstHelper(FileSystem& files, std::vector<std::filesystem::path> const& candidates) {
  for (auto const& candidate : candidates) {
    if (files.exists(candidate)) return candidate;
  }
  return Error{ErrorCode::helperMissing, "the update helper " + toUtf8(candidates.front()) + " is missing"};
}

}  // namespace

Result<ProcessIdentity> startElevated(std::filesystem::path const& program, std::vector<std::string> const&,
                                      std::filesystem::path const&) {
  return Error{ErrorCode::notWritable, "updating " + toUtf8(program.parent_path()) +
                                           " needs an administrator, and elevated updates are Windows only"};
}

Result<Unit> Updater::Impl::startPlain(HelperLaunch const& launch) {
  if (options.launchPlain) return options.launchPlain(launch);
  LaunchSpec spec;
  spec.program = launch.program;
  spec.args = launch.args;
  spec.cwd = launch.cwd;
  spec.platformHint = true;
  spec.detach = true;
  TRY(Process::start(spec));
  // The installer outlives this program: it is neither waited for nor stopped.
  return Unit{};
}

Result<Unit> Updater::Impl::startHelper(std::string const& id, bool repair) {
  auto const runFolder = workspace.run(id);
  if (runFolder.empty()) {
    return Error{ErrorCode::invalidArgument, "unsafe attempt id in the update journal: \"" + id + "\""};
  }
  auto const copy = runFolder / helper.filename();

  if (!repair || !files->exists(copy)) {
    auto const inTarget = pathFromUtf8(fromTarget(helper));
    std::vector<std::filesystem::path> candidates{workspace.target / inTarget};
    if (repair) {
      candidates.push_back(workspace.backup(id) / inTarget);
      candidates.push_back(workspace.stage(id) / inTarget);
    }
    auto const found = TRY(firstHelper(*files, candidates));
    auto copied = files->copyFile(found, copy);
    if (!copied) return copied;
  }

  auto const me = self();
  std::vector<std::string> args{"--work",        toUtf8(workspace.folder),  "--pid",
                                std::to_string(me.pid), "--pid-started", std::to_string(me.started)};
  if (repair) {
    args.push_back("--repair");
  } else {
    args.push_back("--id");
    args.push_back(id);
  }
  log("starting " + toUtf8(copy) + (repair ? " to repair " : " to apply ") + id);
  return startPlain(HelperLaunch{copy, std::move(args), runFolder});
}

Result<Unit> Updater::Impl::startElevatedHelper(std::string const& id, std::filesystem::path const& requestPath) {
  auto const me = self();

  auto const inTarget = pathFromUtf8(fromTarget(helper));
  auto const found = TRY(firstHelper(
      *files, {workspace.target / inTarget, workspace.backup(id) / inTarget, workspace.stage(id) / inTarget}));

  HelperLaunch const admin{found,
                           {"--elevated", "--request", toUtf8(requestPath), "--pid", std::to_string(me.pid),
                            "--pid-started", std::to_string(me.started)},
                           workspace.target};
  log("asking for administrator rights to run " + toUtf8(found));
  auto const installer = TRY(options.launchElevated ? options.launchElevated(admin)
                                                   : startElevated(admin.program, admin.args, admin.cwd));

  auto const runFolder = user.run(id);
  if (runFolder.empty()) {
    return Error{ErrorCode::invalidArgument, "unsafe attempt id in the update journal: \"" + id + "\""};
  }
  auto const copy = runFolder / helper.filename();
  auto copied = files->copyFile(found, copy);
  if (!copied) return copied;

  return startPlain(HelperLaunch{copy,
                                 {"--wait-elevated", "--request", toUtf8(requestPath), "--pid",
                                  std::to_string(me.pid), "--pid-started", std::to_string(me.started),
                                  "--elevated-pid", std::to_string(installer.pid), "--elevated-started",
                                  std::to_string(installer.started)},
                                 runFolder});
}

Result<Unit> Updater::launch(PreparedUpdate const& prepared) {
  auto& s = *impl;
  if (s.problem) return *s.problem;

  if (prepared.elevated) {
    auto const request = s.user.request(prepared.id);
    if (request.empty() || !s.files->exists(request)) {
      return Error{ErrorCode::invalidArgument, "update " + prepared.id + " is no longer prepared"};
    }
    auto started = s.startElevatedHelper(prepared.id, request);
    if (!started && started.error().code == ErrorCode::elevationDeclined) (void)s.files->removeAll(request);
    return started;
  }

  auto lock = TRY(FileLock::acquire(s.workspace.lock(), s.lockTimeout));

  auto loaded = s.loadJournal();
  if (!loaded || loaded.value().state != JournalState::staged || loaded.value().id != prepared.id) {
    return noLongerStaged(prepared.id);
  }
  auto& journal = loaded.value();
  if (!journal.lastError.empty()) {
    journal.lastError.clear();
    (void)s.saveJournal(journal);
  }
  return s.startHelper(prepared.id, false);
}

}  // namespace brixupdate
