/*
 * Keeps the records of update attempts: the journal of the current one, and the history of
 * versions that failed. The functions in `attempts` hold no state and take the file system, the
 * workspace or paths, and the log as parameters; the Updater::Impl methods at the end pass in
 * their own. A finished attempt has its folders retired to the trash and its journal archived
 * among the logs, where the clean-up later deletes them. Failures written by recordFailure() come
 * back through failures(), which the update check uses to annotate an offer.
 */
#include "brixupdate/src/client/History.h"

#include <exception>
#include <utility>

#include "brixupdate/src/core/Ids.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/StrictJson.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Elevation.h"

namespace brixupdate::attempts {

namespace {

// recordFailure() nests only three containers: the document, its "failed" array and each entry.
constexpr std::int32_t kHistoryDepth = 8;

// An empty log function is allowed and drops the line.
void say(LogLine const& log, std::string const& line) {
  if (log) log(line);
}

// The "failed" array of a history file, or nothing when the file is missing,
// unreadable, damaged or of another shape.
std::optional<json> failedEntries(FileSystem& files, std::filesystem::path const& history) {
  auto text = files.readFile(history, kMaxHistoryBytes);
  if (!text) return std::nullopt;
  auto parsed = parseStrictJson(text.value(), kHistoryDepth);
  if (!parsed) return std::nullopt;
  json& document = parsed.value();
  if (!document.is_object()) return std::nullopt;
  auto const failed = document.find("failed");
  if (failed == document.end() || !failed->is_array()) return std::nullopt;
  return std::move(*failed);
}

}  // namespace

// A bundle that needs an administrator is an error, so a true result implies another layout and
// callers needn't check for it.
Result<bool> elevation(FileSystem& files, Workspace const& workspace) {
  auto needed = TRY(needsElevation(files, workspace.target));
  if (needed && workspace.layout == Layout::bundle)
    return Error{ErrorCode::notWritable,
                 toUtf8(workspace.target) + " needs an administrator to change; elevated updates are Windows only"};
  return needed;
}

Result<Journal> loadJournal(FileSystem& files, Workspace const& workspace) {
  auto text = TRY(files.readFile(workspace.journal(), kMaxJournalBytes));
  return parseJournal(text);
}

// Text that can't be encoded becomes an ordinary error before the file is touched, leaving the
// journal already on disk as it was.
Result<Unit> saveJournal(FileSystem& files, Workspace const& workspace, Journal const& journal) {
  std::string text;
  try {
    text = toJson(journal);
  } catch (std::exception const&) {
    return Error{ErrorCode::invalidArgument, "the update journal holds text that isn't UTF-8"};
  }
  return files.writeFile(workspace.journal(), text);
}

void archiveJournal(FileSystem& files, Workspace const& workspace, std::string_view label,
                    std::string const& stamp, LogLine const& log) {
  // The label becomes part of a file name: anything but an id (which could
  // climb out of the log folder) is replaced like an empty one.
  std::string const name = stamp + "-" + (isValidId(label) ? std::string(label) : randomId()) + "-journal.json";
  auto moved = files.move(workspace.journal(), workspace.logs() / pathFromUtf8(name));
  if (moved) return;
  // If the move fails, the journal is deleted instead, losing its contents, so that it isn't
  // loaded again as the current attempt.
  say(log, "can't archive the journal: " + moved.error().message);
  (void)files.removeAll(workspace.journal());
}

// Moves the folders aside instead of deleting them here; the clean-up empties the trash. One
// folder failing to move is logged and doesn't hold back the other.
void retire(FileSystem& files, Workspace const& workspace, std::string_view id, LogLine const& log) {
  for (auto const& folder : {workspace.attempt(id), workspace.backup(id)}) {
    if (folder.empty() || !files.exists(folder)) continue;
    // The random prefix keeps names apart in the trash, where folders from different places may
    // end in the same name.
    auto const name = randomId() + "-" + toUtf8(folder.filename());
    auto moved = files.move(folder, workspace.trash() / pathFromUtf8(name));
    if (!moved) say(log, "can't retire " + toUtf8(folder) + ": " + moved.error().message);
  }
}

void recordFailure(FileSystem& files, Journal const& journal, std::filesystem::path const& history,
                   LogLine const& log) {
  OrderedJson failed = OrderedJson::array();
  // A missing or damaged history counts as empty, so the new failure is still recorded and the
  // file is replaced by a well-formed one.
  if (auto const old = failedEntries(files, history)) {
    for (auto const& entry : *old) failed.push_back(OrderedJson(entry));
  }
  OrderedJson entry = OrderedJson::object();
  entry["version"] = journal.to;
  entry["reason"] = journal.outcome ? journal.outcome->reason : std::string();
  entry["detail"] = journal.outcome ? journal.outcome->detail : std::string();
  // New entries go to the end and trimming takes from the front, so the oldest failures are
  // dropped first. A version that fails twice is listed twice.
  failed.push_back(std::move(entry));
  while (failed.size() > kMaxHistoryEntries) failed.erase(failed.begin());

  OrderedJson document = OrderedJson::object();
  document["failed"] = std::move(failed);
  std::string text;
  try {
    text = writeJsonFile(document);
  } catch (std::exception const&) {
    say(log, "can't record the failed update: the journal holds text that isn't UTF-8");
    return;
  }
  auto written = files.writeFile(history, text);
  if (!written) say(log, "can't record the failed update: " + written.error().message);
}

// Merges both histories into one entry per version. Later entries overwrite earlier ones and the
// user's file is read second, so a version found in both keeps the user's reason and detail.
std::map<std::string, PastFailure> failures(FileSystem& files, std::filesystem::path const& installHistory,
                                           std::filesystem::path const& userHistory) {
  std::map<std::string, PastFailure> found;
  for (auto const& history : {installHistory, userHistory}) {
    if (history.empty()) continue;
    auto const entries = failedEntries(files, history);
    if (!entries) continue;
    for (auto const& entry : *entries) {
      // A malformed entry is skipped by itself, and the rest of the file still counts.
      if (!entry.is_object()) continue;
      auto const version = entry.find("version");
      if (version == entry.end() || !version->is_string()) continue;
      // A missing or non-string member reads as empty text, so an entry needs only its version to
      // be kept.
      auto text = [&entry](char const* key) {
        auto const member = entry.find(key);
        return member != entry.end() && member->is_string() ? member->get<std::string>() : std::string();
      };
      found[version->get<std::string>()] = PastFailure{text("reason"), text("detail")};
    }
  }
  return found;
}

}  // namespace brixupdate::attempts

namespace brixupdate {

Result<bool> Updater::Impl::elevation() { return attempts::elevation(*files, workspace); }

Result<Journal> Updater::Impl::loadJournal() { return attempts::loadJournal(*files, workspace); }

Result<Unit> Updater::Impl::saveJournal(Journal const& journal) {
  return attempts::saveJournal(*files, workspace, journal);
}

// The leading time stamp sorts archived journals among the log files, where they count toward the
// number that the clean-up keeps.
void Updater::Impl::archiveJournal(std::string const& label) {
  attempts::archiveJournal(*files, workspace, label, utcStamp(), options.log);
}

void Updater::Impl::retire(std::string const& id) { attempts::retire(*files, workspace, id, options.log); }

void Updater::Impl::recordFailure(Journal const& journal, std::filesystem::path const& history) {
  attempts::recordFailure(*files, journal, history, options.log);
}

std::map<std::string, PastFailure> Updater::Impl::failures() {
  return attempts::failures(*files, workspace.history(), user.history());
}

}  // namespace brixupdate
