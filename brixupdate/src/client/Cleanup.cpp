// Clean-up of the update workspace: removes what no attempt needs any more,
// spares the current attempt's files and keeps the log folder bounded.
#include <chrono>
#include <string>
#include <string_view>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/FileLock.h"

namespace brixupdate {

namespace {

constexpr std::size_t kKeptLogs = 20;

}  // namespace

void Updater::Impl::removeProbes() {
  // Write probes are made only under the workspace lock, which the caller
  // holds: whatever carries their names was left by a killed process.
  auto listed = files->list(workspace.target);
  if (!listed) return;
  for (auto const& entry : listed.value()) {
    if (!entry.starts_with(kProbePrefix)) continue;
    if (auto removed = files->removeAll(workspace.target / pathFromUtf8(entry)); !removed)
      log("cleanup: " + removed.error().message);
  }
}

void Updater::cleanup() {
  Impl& s = *impl;
  FileSystem& files = *s.files;

  // Request files and run folders of elevated attempts whose outcome has
  // been told. Nothing else shares these, so no lock is taken.
  if (!s.user.root().empty() && files.exists(s.user.root())) {
    for (char const* name : {"requests", "run"}) {
      auto const folder = s.user.root() / name;
      auto listed = files.list(folder);
      if (!listed) continue;
      for (auto const& entry : listed.value()) {
        auto const marker = s.user.reported(std::string_view(entry).substr(0, entry.find('.')));
        if (!marker.empty() && files.exists(marker)) (void)files.removeAll(folder / pathFromUtf8(entry));
      }
    }
  }

  Workspace const& ws = s.workspace;
  // A workspace that is a link (or a file) is not ours to walk.
  if (!files.isDirectory(ws.folder)) return;
  // One attempt: an update that holds the lock is busy with these files.
  auto lock = FileLock::acquire(ws.lock(), std::chrono::milliseconds(0));
  if (!lock) return;

  std::string sparedId;
  std::string sparedPackage;
  if (auto loaded = s.loadJournal()) {
    Journal const& journal = loaded.value();
    if (isTerminal(journal.state) && journal.reported) {
      s.retire(journal.id);
      s.archiveJournal(journal.id);
    } else {
      sparedId = journal.id;
      sparedPackage = journal.package;
    }
  }

  auto sweep = [&](std::filesystem::path const& folder, std::string const& keep) {
    auto listed = files.list(folder);
    if (!listed) return;
    for (auto const& entry : listed.value()) {
      if (!keep.empty() && entry == keep) continue;
      if (auto removed = files.removeAll(folder / pathFromUtf8(entry)); !removed)
        s.log("cleanup: " + removed.error().message);
    }
  };
  sweep(ws.trash(), {});
  sweep(ws.folder / "stage", sparedId);
  sweep(ws.folder / "backup", sparedId);
  sweep(ws.folder / "run", sparedId);
  sweep(ws.downloads(), sparedPackage.empty() ? std::string() : sparedPackage + ".zip");

  s.removeProbes();

  // Log names begin with a UTC time stamp: the first in byte order are the
  // oldest.
  if (auto logs = files.list(ws.logs()); logs && logs.value().size() > kKeptLogs) {
    auto const& names = logs.value();
    for (std::size_t i = 0; i + kKeptLogs < names.size(); ++i) (void)files.removeAll(ws.logs() / pathFromUtf8(names[i]));
  }
}

}  // namespace brixupdate
