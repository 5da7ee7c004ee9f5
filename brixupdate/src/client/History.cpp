// The journal, history and attempt helpers the steps share. Loading and
// saving the journal, the elevation decision and reading the failure history
// are complete; archiving, retiring and recording a failure do nothing yet.
#include "brixupdate/src/client/UpdaterState.h"

#include <exception>

#include "brixupdate/src/core/StrictJson.h"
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
  std::string text;
  try {
    text = toJson(journal);
  } catch (std::exception const& e) {
    return Error{ErrorCode::invalidArgument, std::string("can't write the update journal: ") + e.what()};
  }
  return files->writeFile(workspace.journal(), text);
}

void Updater::Impl::archiveJournal(std::string const&) {}

void Updater::Impl::retire(std::string const&) {}

void Updater::Impl::recordFailure(Journal const&, std::filesystem::path const&) {}

std::map<std::string, PastFailure> Updater::Impl::failures() {
  std::map<std::string, PastFailure> found;
  for (auto const& path : {workspace.history(), user.history()}) {
    if (path.empty()) continue;
    auto text = files->readFile(path, 1048576);
    if (!text) continue;
    auto parsed = parseStrictJson(text.value(), 8);
    if (!parsed) continue;
    auto const& doc = parsed.value();
    if (!doc.is_object() || !doc.contains("failed") || !doc["failed"].is_array()) continue;
    for (auto const& entry : doc["failed"]) {
      if (!entry.is_object() || !entry.contains("version") || !entry["version"].is_string()) continue;
      auto const text = [&entry](char const* key) {
        return entry.contains(key) && entry[key].is_string() ? entry[key].get<std::string>() : std::string();
      };
      found[entry["version"].get<std::string>()] = PastFailure{text("reason"), text("detail")};
    }
  }
  return found;
}

}  // namespace brixupdate
