// Start-up after an update attempt: confirm a freshly swapped-in version,
// hand an interrupted swap back to the installer, report how the last
// attempt ended (once) and tidy its folders away.
#include <chrono>
#include <exception>
#include <map>
#include <string>
#include <utility>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/RollbackReason.h"
#include "brixupdate/src/core/StrictJson.h"
#include "brixupdate/src/core/Version.h"
#include "brixupdate/src/install/Apply.h"
#include "brixupdate/src/install/FileLock.h"

namespace brixupdate {

namespace {

constexpr std::uint64_t kMaxOutcomeBytes = 65536;
constexpr std::int32_t kOutcomeDepth = 4;

Outcome outcomeOf(Journal const& journal, OutcomeResult result) {
  Outcome outcome;
  outcome.result = result;
  outcome.from = journal.from;
  outcome.to = journal.to;
  if (journal.outcome) {
    outcome.reason = journal.outcome->reason;
    outcome.detail = journal.outcome->detail;
  }
  return outcome;
}

// The problem of an attempt the installer could neither finish nor put
// back (or could not record that it did).
Error unfinishedRepair(Journal const& journal) {
  return Error{ErrorCode::io, "the update to " + journal.to +
                                  " couldn't be finished or undone; reinstall the app if it doesn't work"};
}

}  // namespace

StartupReport Updater::startup() {
  Impl& s = *impl;
  FileSystem& files = *s.files;
  StartupReport report;

  // Whatever else happens, the variable must not reach the installer or any
  // program this one starts.
  report.relaunched = takeEnvironment(kRelaunchVariable).has_value();
  // Set by an installer that could not put an attempt back: that attempt
  // is reported, not handed over again.
  auto const repairFailed = takeEnvironment(kRepairFailedVariable);

  if (!files.exists(s.workspace.journal()) && !files.exists(s.user.root())) return report;

  if (auto elevated = s.elevation(); elevated.ok() && elevated.value()) {
    s.startupElevated(report);
    return report;
  }
  if (!files.exists(s.workspace.journal())) return report;

  auto lock = FileLock::acquire(s.workspace.lock(), s.lockTimeout);
  if (!lock) {
    report.problem = std::move(lock.error());
    return report;
  }

  s.removeProbes();

  auto loaded = s.loadJournal();
  if (!loaded) {
    if (loaded.error().code == ErrorCode::notFound) return report;
    s.log("the update journal is unreadable: " + loaded.error().message);
    s.archiveJournal("damaged");
    report.problem = std::move(loaded.error());
    return report;
  }
  Journal journal = std::move(loaded.value());

  switch (journal.state) {
    case JournalState::staged: {
      auto const staged = Version::parse(journal.to);
      if (staged && s.current && *staged > *s.current) {
        report.pending = PreparedUpdate{journal.id, journal.from, journal.to, false};
        if (!journal.lastError.empty()) report.problem = Error{ErrorCode::busy, journal.lastError};
      } else {
        s.log("dropping the staged update to " + journal.to + ": not newer than " + s.options.currentVersion);
        s.retire(journal.id);
        s.archiveJournal(journal.id);
      }
      break;
    }
    case JournalState::swapping:
    case JournalState::rollingBack: {
      if (repairFailed && *repairFailed == journal.id) {
        report.problem = unfinishedRepair(journal);
        break;
      }
      // The installer was interrupted halfway; it waits for this process to
      // end before it takes the lock.
      auto started = s.startHelper(journal.id, true);
      if (started)
        report.exitNow = true;
      else
        report.problem = std::move(started.error());
      break;
    }
    case JournalState::swapped: {
      // Only the version the attempt installed confirms it: an older copy
      // started meanwhile leaves the journal to the installer.
      auto const target = Version::parse(journal.to);
      if (!target || !s.current || !(*target == *s.current)) {
        if (repairFailed && *repairFailed == journal.id) {
          report.problem = unfinishedRepair(journal);
        } else {
          s.log("leaving the update to " + journal.to + " to the installer: this is " + s.options.currentVersion);
        }
        break;
      }
      journal.state = JournalState::confirmed;
      journal.outcome = JournalOutcome{"updated", "", ""};
      journal.reported = true;
      if (auto saved = s.saveJournal(journal); !saved) {
        report.problem = std::move(saved.error());
        break;
      }
      report.outcome = Outcome{OutcomeResult::updated, journal.from, journal.to, "", ""};
      // The journal stays: the installer waits for it to say "confirmed".
      s.retire(journal.id);
      break;
    }
    case JournalState::confirmed:
    case JournalState::rolledBack: {
      bool const rolledBack = journal.state == JournalState::rolledBack;
      if (!journal.reported && journal.outcome) {
        report.outcome = outcomeOf(journal, rolledBack ? OutcomeResult::rolledBack : OutcomeResult::updated);
        if (rolledBack) s.recordFailure(journal, s.workspace.history());
      }
      s.retire(journal.id);
      s.archiveJournal(journal.id);
      break;
    }
  }
  return report;
}

void Updater::Impl::startupElevated(StartupReport& report) {
  FileSystem& fs = *files;
  auto mark = [&fs](std::filesystem::path const& marker, std::string_view bytes) {
    if (!marker.empty()) (void)fs.writeFile(marker, bytes);
  };

  if (auto loaded = loadJournal()) {
    Journal const& journal = loaded.value();
    auto const reportedMarker = user.reported(journal.id);
    bool const told = !reportedMarker.empty() && fs.exists(reportedMarker);
    switch (journal.state) {
      case JournalState::swapping:
      case JournalState::rollingBack: {
        auto request = requestFor(journal.id);
        request.repair = true;
        auto const path = user.request(journal.id);
        Result<Unit> written = Error{ErrorCode::invalidArgument, "unsafe attempt id in the update journal"};
        if (!path.empty()) {
          try {
            written = fs.writeFile(path, toJson(request));
          } catch (std::exception const&) {
            written = Error{ErrorCode::invalidArgument, "the elevation request holds text that isn't UTF-8"};
          }
        }
        if (written) written = startElevatedHelper(journal.id, path);
        if (written)
          report.exitNow = true;
        else
          report.problem = std::move(written.error());
        break;
      }
      case JournalState::swapped:
        mark(user.confirmed(journal.id), "confirmed");
        [[fallthrough]];
      case JournalState::confirmed:
        if (!told) {
          report.outcome = Outcome{OutcomeResult::updated, journal.from, journal.to, "", ""};
          mark(reportedMarker, "reported");
        }
        break;
      case JournalState::rolledBack:
        if (!told && journal.outcome) {
          report.outcome = outcomeOf(journal, OutcomeResult::rolledBack);
          recordFailure(journal, user.history());
          mark(reportedMarker, "reported");
        }
        break;
      case JournalState::staged:
        break;
    }
  }
  if (report.outcome || report.exitNow) return;

  // An elevated attempt that failed before it wrote a journal leaves only
  // its outcome file behind.
  auto listed = fs.list(user.root());
  if (!listed) return;
  std::string_view constexpr prefix = "outcome-";
  std::string_view constexpr suffix = ".json";
  for (auto const& name : listed.value()) {
    if (name.size() < prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) continue;
    auto const id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    auto const reportedMarker = user.reported(id);
    if (reportedMarker.empty() || fs.exists(reportedMarker)) continue;
    auto text = fs.readFile(user.outcome(id), kMaxOutcomeBytes);
    if (!text) continue;
    auto parsed = parseStrictJson(text.value(), kOutcomeDepth);
    if (!parsed || !parsed.value().is_object()) continue;
    json const& object = parsed.value();
    auto member = [&object](char const* key) {
      auto const found = object.find(key);
      return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    report.outcome = Outcome{OutcomeResult::rolledBack, options.currentVersion, "", member("reason"), member("detail")};
    mark(reportedMarker, "reported");
    return;
  }
}

std::string describe(Outcome const& outcome) {
  if (outcome.result == OutcomeResult::updated) return "Updated from " + outcome.from + " to " + outcome.to + ".";
  auto const known = parseRollbackReason(outcome.reason);
  std::string const why = known ? std::string(phraseFor(*known)) : outcome.detail;
  return "The update to " + outcome.to + " was rolled back because " + why + ".";
}

}  // namespace brixupdate
