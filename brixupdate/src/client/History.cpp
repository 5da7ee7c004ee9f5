// The journal, history and attempt helpers the steps share. Loading, saving
// and the elevation decision are complete; archiving, retiring and the
// failure history are placeholders until they are written.
#include "brixupdate/src/client/UpdaterState.h"

#include "brixupdate/src/core/Text.h"

namespace brixupdate {

Result<bool> Updater::Impl::elevation() {
  auto needs = needsElevation(*files, workspace.target);
  if (!needs) return std::move(needs).error();
  if (needs.value() && workspace.layout == Layout::bundle) {
    return Error{ErrorCode::notWritable, toUtf8(workspace.target) +
                                             " needs an administrator to change; elevated updates are Windows only"};
  }
  return needs.value();
}

Result<Journal> Updater::Impl::loadJournal() {
  auto text = files->readFile(workspace.journal(), 1048576);
  if (!text) return std::move(text).error();
  return parseJournal(text.value());
}

Result<Unit> Updater::Impl::saveJournal(Journal const& journal) {
  return files->writeFile(workspace.journal(), toJson(journal));
}

void Updater::Impl::archiveJournal(std::string const&) {}

void Updater::Impl::retire(std::string const&) {}

void Updater::Impl::recordFailure(Journal const&, std::filesystem::path const&) {}

std::map<std::string, PastFailure> Updater::Impl::failures() { return {}; }

}  // namespace brixupdate
