/*
 * Checks what the updater does and reports when the program starts, for each state an earlier
 * attempt can have left behind. A test writes a journal, calls startup, and compares the report
 * with the journal, the trash, the logs and the history. Depending on the state, startup confirms
 * the attempt, offers it as pending, reports and archives it, or hands it back to the installer.
 * Many cases call startup again to show that an outcome is told once. Where the install folder
 * needs an administrator, what was told is kept in per-user marker files instead. Environment
 * variables are shared by the whole process, so startup has to remove the ones it reads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/StrictJson.h"
#include "brixupdate/src/install/FileLock.h"
#include "tests/brixupdate/client/client_fixture.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using talvoro::testing::readFile;

namespace brixupdate {
namespace {

using testing::entries;
using testing::Installation;
using testing::put;

constexpr char kId[] = "a1b2c3d4e5f60718";

// A variable left behind would also be seen by the next test and by programs started from this
// one.
bool relaunchVariableSet() { return std::getenv("BRIXUPDATE_RELAUNCH") != nullptr; }

// The one archived journal in the log folder, or nothing.
std::optional<std::string> archivedName(Installation& at) {
  auto const names = entries(at.workspace().logs());
  // Two or more logs give nothing as well, so a test that expects a name also proves that just one
  // was written.
  if (names.size() != 1) return std::nullopt;
  return names[0];
}

// Whether the attempt's folders went to the trash.
bool retired(Installation& at) {
  // Counts two trash entries, the attempt folder and the backup folder. It therefore fits attempts
  // made by writeAttempt, which creates both, in a workspace whose trash was empty.
  return !fs::exists(at.workspace().attempt(kId)) && !fs::exists(at.workspace().backup(kId)) &&
         entries(at.workspace().trash()).size() == 2;
}

std::vector<json> historyEntries(fs::path const& history) {
  // A missing or unreadable history counts as no entries. A history that parses but has no
  // "failed" key throws and fails the test.
  if (!fs::exists(history)) return {};
  auto parsed = parseStrictJson(readFile(history), 8);
  if (!parsed) return {};
  return parsed.value().at("failed").get<std::vector<json>>();
}

TEST(Startup, NoWorkspaceReportsOnlyTheRelaunchAndRemovesTheVariable) {
  for (bool const set : {true, false}) {
    Installation at;
    // The second round doesn't set the variable, so it also relies on the first round having
    // removed it.
    if (set) ::setenv("BRIXUPDATE_RELAUNCH", kId, 1);
    auto const report = at.updater().startup();
    EXPECT_EQ(report.relaunched, set);
    EXPECT_FALSE(report.exitNow);
    EXPECT_FALSE(report.outcome);
    EXPECT_FALSE(report.pending);
    EXPECT_FALSE(report.problem);
    EXPECT_FALSE(relaunchVariableSet());
    EXPECT_FALSE(fs::exists(at.workspace().folder));  // nothing created, no lock file
    EXPECT_TRUE(at.lines.empty());
  }
}

// With no journal there is nothing to do, and startup must not leave a lock file, a log folder or
// anything else in the existing workspace.
TEST(Startup, AWorkspaceWithoutAJournalIsLeftAlone) {
  Installation at;
  fs::create_directories(at.workspace().folder);
  fs::create_directories(at.userRoot());
  auto const report = at.updater().startup();
  EXPECT_FALSE(report.problem);
  EXPECT_FALSE(report.outcome);
  EXPECT_TRUE(entries(at.workspace().folder).empty());
}

TEST(Startup, ASwappedJournalIsConfirmedInPlaceAndTheAttemptRetired) {
  for (bool const relaunched : {true, false}) {
    // Has to equal the journal's "to" version; with the default 1.0.0 the attempt would not be
    // confirmed.
    Installation at("2.0.0");  // the version the attempt installed
    at.writeAttempt(kId, JournalState::swapped);
    if (relaunched) ::setenv("BRIXUPDATE_RELAUNCH", kId, 1);
    auto const report = at.updater().startup();

    EXPECT_EQ(report.relaunched, relaunched);
    EXPECT_FALSE(relaunchVariableSet());
    EXPECT_FALSE(report.problem);
    ASSERT_TRUE(report.outcome);
    EXPECT_EQ(*report.outcome, (Outcome{OutcomeResult::updated, "1.0.0", "2.0.0", "", ""}));
    EXPECT_EQ(describe(*report.outcome), "Updated from 1.0.0 to 2.0.0.");

    // The first start saves the result in the journal and leaves it in place, already marked as
    // reported. That mark is what makes the next start archive it without telling the outcome
    // again.
    auto const saved = parseJournal(readFile(at.workspace().journal()));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().state, JournalState::confirmed);
    EXPECT_EQ(saved.value().outcome, (JournalOutcome{"updated", "", ""}));
    EXPECT_TRUE(saved.value().reported);
    EXPECT_TRUE(retired(at));
    EXPECT_TRUE(entries(at.workspace().logs()).empty());

    // The next start only tidies up.
    auto const next = at.updater().startup();
    EXPECT_FALSE(next.outcome);
    EXPECT_FALSE(fs::exists(at.workspace().journal()));
    EXPECT_TRUE(archivedName(at)) << "the confirmed journal is archived";
  }
}

// An older copy started while the installer swaps must not confirm the
// new version: that is left to the new version itself.
TEST(Startup, OnlyTheInstalledVersionConfirms) {
  Installation at("1.0.0");
  at.writeAttempt(kId, JournalState::swapped);
  // The running version is the journal's "from", so the journal has to come through byte for byte
  // and the attempt folder has to stay.
  auto const before = readFile(at.workspace().journal());
  auto const report = at.updater().startup();
  EXPECT_FALSE(report.outcome);
  EXPECT_FALSE(report.problem);
  EXPECT_FALSE(report.exitNow);
  EXPECT_EQ(readFile(at.workspace().journal()), before);
  EXPECT_TRUE(fs::exists(at.workspace().attempt(kId)));
}

// After the installer could not put an attempt back it starts the program
// with a note: the program reports the problem and starts, instead of
// handing the same repair over again in a loop.
TEST(Startup, ARepairThatFailedIsReportedNotHandedOverAgain) {
  // The note counts only when it names the attempt in the journal. With kId in it, startup reports
  // a problem and goes on; with another id or no note, the repair is handed over and the program
  // is told to exit.
  struct Case {
    char const* name;
    JournalState state;
    char const* note;
    bool handsOver;
  } const cases[] = {
      {"rolling back, repair failed", JournalState::rollingBack, kId, false},
      {"swapping, repair failed", JournalState::swapping, kId, false},
      {"swapped but undone, the journal not saved", JournalState::swapped, kId, false},
      {"rolling back, a note for another attempt", JournalState::rollingBack, "0000000000000001", true},
      {"rolling back, no note", JournalState::rollingBack, nullptr, true},
  };
  for (auto const& c : cases) {
    Installation at("1.0.0");
    at.writeAttempt(kId, c.state);
    if (c.note) ::setenv("BRIXUPDATE_REPAIR_FAILED", c.note, 1);
    auto const report = at.updater().startup();
    // The variable is removed in every case, even when its id doesn't match, so it can't affect a
    // later start.
    EXPECT_EQ(::getenv("BRIXUPDATE_REPAIR_FAILED"), nullptr) << c.name;
    EXPECT_EQ(report.exitNow, c.handsOver) << c.name;
    EXPECT_EQ(at.launches.size(), c.handsOver ? 1u : 0u) << c.name;
    // The cases that hand over have no problem text to compare.
    if (c.handsOver) continue;
    ASSERT_TRUE(report.problem) << c.name;
    EXPECT_EQ(report.problem->message,
              "the update to 2.0.0 couldn't be finished or undone; reinstall the app if it doesn't work");
  }
}

// Tells whether the workspace lock was held when the journal was written.
class LockWatchingFiles : public LocalFileSystem {
 public:
  fs::path lock;
  fs::path journal;
  // Stays empty until the journal is written, so a test can tell "never written" from "written
  // without the lock".
  std::optional<bool> lockedWhileWriting;
  bool failJournalWrites = false;

  Result<Unit> writeFile(fs::path const& path, std::string_view bytes) override {
    if (path == journal) {
      // Tries the lock without waiting. A failure means that somebody holds it; a success is given
      // up again at the end of the statement, so the probe leaves no lock behind.
      lockedWhileWriting = !FileLock::acquire(lock, std::chrono::milliseconds(0)).ok();
      // Returns before anything reaches the disk, so the old journal keeps its bytes.
      if (failJournalWrites) return Error{ErrorCode::diskFull, "no space left for " + path.string()};
    }
    return LocalFileSystem::writeFile(path, bytes);
  }
};

TEST(Startup, TheConfirmationIsWrittenUnderTheWorkspaceLock) {
  Installation at("2.0.0");  // the version the attempt installed
  at.writeAttempt(kId, JournalState::swapped);
  auto files = std::make_unique<LockWatchingFiles>();
  // Ownership moves into the updater state below, so this plain pointer is the way to read the
  // result afterwards. It is valid as long as that file system stays in place.
  auto* watch = files.get();
  watch->lock = at.workspace().lock();
  watch->journal = at.workspace().journal();
  at.state().files = std::move(files);

  auto const report = at.updater().startup();
  ASSERT_TRUE(report.outcome);
  // Also proves that the journal was written at all; the next line reads the optional and needs a
  // value in it.
  ASSERT_TRUE(watch->lockedWhileWriting);
  EXPECT_TRUE(*watch->lockedWhileWriting);
  // Released on return.
  EXPECT_TRUE(FileLock::acquire(at.workspace().lock(), std::chrono::milliseconds(0)).ok());
}

// The confirmation has to be saved before the folders are retired. If it can't be, the journal
// still says swapped and both folders remain, so a later start can try again.
TEST(Startup, AConfirmationThatCannotBeSavedReportsTheErrorAndKeepsEverything) {
  Installation at("2.0.0");  // the version the attempt installed
  at.writeAttempt(kId, JournalState::swapped);
  auto const before = readFile(at.workspace().journal());
  auto files = std::make_unique<LockWatchingFiles>();
  files->lock = at.workspace().lock();
  files->journal = at.workspace().journal();
  files->failJournalWrites = true;
  at.state().files = std::move(files);

  auto const report = at.updater().startup();
  ASSERT_TRUE(report.problem);
  EXPECT_EQ(report.problem->code, ErrorCode::diskFull);
  EXPECT_FALSE(report.outcome);
  EXPECT_EQ(readFile(at.workspace().journal()), before);
  EXPECT_TRUE(fs::exists(at.workspace().attempt(kId)));
  EXPECT_TRUE(fs::exists(at.workspace().backup(kId)));
}

// A staged update is offered only while it is newer than the running version. A version that can't
// be read counts as not newer, whether it is the staged or the running one, so "two" over 1.0.0 is
// dropped just like 2.0.0 over 2.1.0.
TEST(Startup, AStagedJournal) {
  struct Case {
    char const* name;
    std::string running;
    std::string to;
    std::string lastError;
    bool pending;
  } const cases[] = {
      {"newer", "1.0.0", "2.0.0", "", true},
      {"newer, the installer failed before it began", "1.0.0", "2.0.0", "another update is in progress", true},
      {"same version", "1.2.0", "1.2.0", "", false},
      {"older", "2.1.0", "2.0.0", "", false},
      {"staged version unreadable", "1.0.0", "two", "", false},
      {"running version unreadable", "one", "2.0.0", "", false},
  };
  for (auto const& c : cases) {
    Installation at(c.running);
    auto journal = at.writeAttempt(kId, JournalState::staged, c.to);
    journal.lastError = c.lastError;
    // Writes the journal again, because writeAttempt saved it before lastError was set.
    put(at.workspace().journal(), toJson(journal));
    auto const before = readFile(at.workspace().journal());
    auto const report = at.updater().startup();

    EXPECT_FALSE(report.outcome) << c.name;
    EXPECT_FALSE(report.exitNow) << c.name;
    if (c.pending) {
      ASSERT_TRUE(report.pending) << c.name;
      // The fields come from the journal, where writeAttempt sets "from" to 1.0.0; both pending
      // cases also run that version.
      EXPECT_EQ(*report.pending, (PreparedUpdate{kId, "1.0.0", c.to, false})) << c.name;
      if (c.lastError.empty()) {
        EXPECT_FALSE(report.problem) << c.name;
      } else {
        ASSERT_TRUE(report.problem) << c.name;
        // An error noted by the installer is passed on with the code busy, and the update stays
        // pending beside it.
        EXPECT_EQ(*report.problem, (Error{ErrorCode::busy, c.lastError})) << c.name;
      }
      // Offering the update changes nothing on disk, so the next start can offer it again.
      EXPECT_EQ(readFile(at.workspace().journal()), before) << c.name;
      EXPECT_TRUE(fs::exists(at.workspace().stage(kId))) << c.name;
      EXPECT_TRUE(at.lines.empty()) << c.name;
    } else {
      EXPECT_FALSE(report.pending) << c.name;
      EXPECT_FALSE(report.problem) << c.name;
      EXPECT_EQ(at.lines, (std::vector<std::string>{"dropping the staged update to " + c.to + ": not newer than " +
                                                    c.running}))
          << c.name;
      EXPECT_TRUE(retired(at)) << c.name;
      EXPECT_FALSE(fs::exists(at.workspace().journal())) << c.name;
      auto const archived = archivedName(at);
      ASSERT_TRUE(archived) << c.name;
      // The name is checked by its shape, since the time stamp is the moment of the run.
      EXPECT_TRUE(std::regex_match(*archived, std::regex("[0-9]{8}T[0-9]{6}Z-a1b2c3d4e5f60718-journal\\.json")))
          << *archived;
    }
  }
}

// For a finished attempt startup tells the outcome unless it was told before, records an untold
// roll-back in the history, retires the folders and archives the journal. A roll-back without an
// outcome has nothing to tell or record but is still tidied away.
TEST(Startup, FinishedAttemptsAreReportedOnceThenArchived) {
  struct Case {
    char const* name;
    JournalState state;
    std::optional<JournalOutcome> outcome;
    bool reported;
    std::optional<Outcome> expected;
    char const* sentence;
    bool recorded;
  } const cases[] = {
      {"confirmed by the installer",
       JournalState::confirmed,
       JournalOutcome{"updated", "", "confirmed after 2 s"},
       false,
       Outcome{OutcomeResult::updated, "1.0.0", "2.0.0", "", "confirmed after 2 s"},
       "Updated from 1.0.0 to 2.0.0.",
       false},
      {"rolled back",
       JournalState::rolledBack,
       JournalOutcome{"rolled-back", "exited", "the new version exited with status 3"},
       false,
       Outcome{OutcomeResult::rolledBack, "1.0.0", "2.0.0", "exited", "the new version exited with status 3"},
       "The update to 2.0.0 was rolled back because the new version stopped while starting.",
       true},
      {"rolled back for an unknown reason",
       JournalState::rolledBack,
       JournalOutcome{"rolled-back", "meteor", "a meteor hit the disk"},
       false,
       Outcome{OutcomeResult::rolledBack, "1.0.0", "2.0.0", "meteor", "a meteor hit the disk"},
       "The update to 2.0.0 was rolled back because a meteor hit the disk.",
       true},
      {"confirmed and reported", JournalState::confirmed, JournalOutcome{"updated", "", ""}, true, std::nullopt, "",
       false},
      {"rolled back and reported", JournalState::rolledBack, JournalOutcome{"rolled-back", "io", ""}, true,
       std::nullopt, "", false},
      {"rolled back without an outcome", JournalState::rolledBack, std::nullopt, false, std::nullopt, "", false},
  };
  for (auto const& c : cases) {
    Installation at;
    auto journal = at.writeAttempt(kId, c.state);
    journal.outcome = c.outcome;
    journal.reported = c.reported;
    put(at.workspace().journal(), toJson(journal));

    auto const report = at.updater().startup();
    EXPECT_FALSE(report.problem) << c.name;
    EXPECT_EQ(report.outcome, c.expected) << c.name;
    if (report.outcome) {
      // A known reason gives a fixed sentence; an unknown one such as "meteor" falls back to the
      // detail text.
      EXPECT_EQ(describe(*report.outcome), c.sentence) << c.name;
    }
    EXPECT_TRUE(retired(at)) << c.name;
    EXPECT_FALSE(fs::exists(at.workspace().journal())) << c.name;
    auto const archived = archivedName(at);
    ASSERT_TRUE(archived) << c.name;
    EXPECT_TRUE(archived->ends_with("-a1b2c3d4e5f60718-journal.json")) << *archived;
    // The archive equals the journal as the test wrote it, so startup moves the file without
    // setting "reported" in it first.
    EXPECT_EQ(readFile(at.workspace().logs() / *archived), toJson(journal)) << c.name;

    auto const history = historyEntries(at.workspace().history());
    if (c.recorded) {
      ASSERT_EQ(history.size(), 1u) << c.name;
      EXPECT_EQ(history[0].at("version"), "2.0.0");
      // The recorded cases all have an outcome, so reading it here needs no check.
      EXPECT_EQ(history[0].at("reason"), c.outcome->reason);
      EXPECT_EQ(history[0].at("detail"), c.outcome->detail);
      // The updater's own lookup of failed versions has to find the entry too, not just the file.
      EXPECT_EQ(at.state().failures().count("2.0.0"), 1u);
    } else {
      EXPECT_TRUE(history.empty()) << c.name;
    }

    // Told once: the next start finds nothing.
    auto const again = at.updater().startup();
    EXPECT_FALSE(again.outcome) << c.name;
    // The count stays the same after the second start, so no failure is recorded twice.
    EXPECT_EQ(historyEntries(at.workspace().history()).size(), c.recorded ? 1u : 0u) << c.name;
  }
}

// A journal that can't be read must not block later starts. It leaves its place, and its bytes are
// kept in the logs under the label "damaged", since no id can be taken from it.
TEST(Startup, ADamagedJournalIsArchivedAndReported) {
  struct Case {
    char const* name;
    std::string text;
  } const cases[] = {
      {"not JSON", "{\"journal\": 1, "},
      {"unknown version", "{\"journal\": 2}"},
      {"not UTF-8", "{\"journal\": 1, \"id\": \"\xff\"}"},
      {"too large", std::string(1048577, ' ')},
  };
  for (auto const& c : cases) {
    Installation at;
    put(at.workspace().journal(), c.text);
    auto const report = at.updater().startup();
    ASSERT_TRUE(report.problem) << c.name;
    // Stops here when nothing was logged, as the next line reads the first entry.
    ASSERT_EQ(at.lines.size(), 1u) << c.name;
    EXPECT_EQ(at.lines[0], "the update journal is unreadable: " + report.problem->message) << c.name;
    EXPECT_FALSE(fs::exists(at.workspace().journal())) << c.name;
    auto const archived = archivedName(at);
    ASSERT_TRUE(archived) << c.name;
    EXPECT_TRUE(std::regex_match(*archived, std::regex("[0-9]{8}T[0-9]{6}Z-damaged-journal\\.json"))) << *archived;
    EXPECT_EQ(readFile(at.workspace().logs() / *archived), c.text) << c.name;  // nothing lost
  }
}

// This attempt would be confirmed if the lock were free. The fixture's timeout of 50 ms makes
// startup give up quickly and report busy, with the journal and folders unchanged.
TEST(Startup, ALockHeldByAnotherUpdateLeavesEverythingAsItWas) {
  Installation at("2.0.0");  // the version the attempt installed
  at.writeAttempt(kId, JournalState::swapped);
  auto const before = readFile(at.workspace().journal());
  auto held = FileLock::acquire(at.workspace().lock(), std::chrono::milliseconds(0));
  ASSERT_TRUE(held.ok());

  auto const report = at.updater().startup();
  ASSERT_TRUE(report.problem);
  EXPECT_EQ(report.problem->code, ErrorCode::busy);
  EXPECT_FALSE(report.outcome);
  EXPECT_EQ(readFile(at.workspace().journal()), before);
  EXPECT_TRUE(fs::exists(at.workspace().attempt(kId)));

  // Frees the lock without ending the test, so the same installation can be started again.
  held.value().release();
  EXPECT_TRUE(at.updater().startup().outcome);  // the next start tries again
}

// Each known reason has its own phrase and ignores the detail, which is why those rows carry just
// "x". The match is exact: "Exited" with a capital is unknown and shows its detail.
TEST(Startup, ReasonPhrases) {
  struct Case {
    char const* reason;
    char const* detail;
    char const* because;
  } const cases[] = {
      {"in-use", "x", "a file was in use by another program"},
      {"not-writable", "x", "the app's folder can't be changed by this user"},
      {"exited", "x", "the new version stopped while starting"},
      {"launch-failed", "x", "the new version couldn't be started"},
      {"interrupted", "x", "it was interrupted"},
      {"io", "x", "a file couldn't be replaced"},
      {"rejected", "x", "it failed verification"},
      {"elevation-failed", "x", "the administrator helper couldn't finish"},
      {"Exited", "the detail instead", "the detail instead"},
      {"", "", ""},
  };
  for (auto const& c : cases) {
    Outcome const outcome{OutcomeResult::rolledBack, "1.0.0", "2.0.0", c.reason, c.detail};
    EXPECT_EQ(describe(outcome), std::string("The update to 2.0.0 was rolled back because ") + c.because + ".");
  }
}

// An installation that only an administrator may change, as other systems
// have them: the probe answers `needs-elevation`.
class AdminOnlyFiles : public LocalFileSystem {
 public:
  Result<Unit> probeWritable(fs::path const& folder) override {
    return Error{ErrorCode::needsElevation, "admin only: " + folder.string()};
  }
};

// The program can't write to the install workspace here, so it can't mark the journal as reported.
// It writes a marker per attempt id in the user's workspace instead and checks it on the next
// start.
TEST(Startup, AnAdministratorInstallationRemembersWhatItToldInMarkers) {
  struct Case {
    char const* name;
    JournalState state;
    std::optional<JournalOutcome> outcome;
    std::optional<OutcomeResult> expected;
    bool confirmedMarker;
  } const cases[] = {
      {"swapped", JournalState::swapped, std::nullopt, OutcomeResult::updated, true},
      {"confirmed", JournalState::confirmed, JournalOutcome{"updated", "", ""}, OutcomeResult::updated, false},
      {"rolled back", JournalState::rolledBack, JournalOutcome{"rolled-back", "exited", "d"},
       OutcomeResult::rolledBack, false},
      {"rolled back without outcome", JournalState::rolledBack, std::nullopt, std::nullopt, false},
      {"staged", JournalState::staged, std::nullopt, std::nullopt, false},
  };
  for (auto const& c : cases) {
    Installation at;
    auto journal = at.writeAttempt(kId, c.state);
    journal.outcome = c.outcome;
    put(at.workspace().journal(), toJson(journal));
    auto const before = readFile(at.workspace().journal());
    // Put in place after the journal is written, so that startup is the first to meet the refusing
    // probe.
    at.state().files = std::make_unique<AdminOnlyFiles>();
    UserWorkspace const& user = at.state().user;

    auto const report = at.updater().startup();
    EXPECT_FALSE(report.problem) << c.name;
    // Stops the case on a mismatch, because the lines below read the outcome.
    ASSERT_EQ(report.outcome.has_value(), c.expected.has_value()) << c.name;
    if (c.expected) {
      EXPECT_EQ(report.outcome->result, *c.expected) << c.name;
      EXPECT_EQ(report.outcome->to, "2.0.0") << c.name;
      EXPECT_EQ(readFile(user.reported(kId)), "reported") << c.name;
    }
    // The second marker appears just for the swapped state, where the program itself confirms the
    // attempt. A journal that already says confirmed needs none.
    EXPECT_EQ(fs::exists(user.confirmed(kId)), c.confirmedMarker) << c.name;
    if (c.confirmedMarker) {
      EXPECT_EQ(readFile(user.confirmed(kId)), "confirmed");
    }
    // The failure goes to the user's own history, and only for a roll-back that has an outcome.
    EXPECT_EQ(historyEntries(user.history()).size(), c.state == JournalState::rolledBack && c.outcome ? 1u : 0u)
        << c.name;
    // The install workspace is not touched, and the lock is not taken.
    EXPECT_EQ(readFile(at.workspace().journal()), before) << c.name;
    EXPECT_FALSE(fs::exists(at.workspace().lock())) << c.name;
    EXPECT_TRUE(fs::exists(at.workspace().attempt(kId))) << c.name;

    // The journal still holds the same state, so the marker alone keeps the second start silent.
    EXPECT_FALSE(at.updater().startup().outcome) << c.name << ": told once";
  }
}

// Three outcome files and no journal. The first already has its marker, the second doesn't parse
// and gets none, and the third is reported.
TEST(Startup, AnAdministratorInstallationReportsAnOutcomeFileOnce) {
  Installation at;
  at.state().files = std::make_unique<AdminOnlyFiles>();
  UserWorkspace const& user = at.state().user;
  std::string const told = "0000000000000001";
  std::string const damaged = "0000000000000002";
  std::string const fresh = "0000000000000003";
  put(user.outcome(told), "{\"reason\": \"io\"}");
  put(user.reported(told), "reported");
  put(user.outcome(damaged), "{\"reason\": ");
  put(user.outcome(fresh), "{\"reason\": \"elevation-failed\", \"detail\": 7}");

  auto const report = at.updater().startup();
  ASSERT_TRUE(report.outcome);
  // The outcome file names no version, so "to" is empty, while "from" is the running version. The
  // detail 7 is not a string and reads as empty.
  EXPECT_EQ(*report.outcome, (Outcome{OutcomeResult::rolledBack, "1.0.0", "", "elevation-failed", ""}));
  EXPECT_TRUE(fs::exists(user.reported(fresh)));
  EXPECT_FALSE(fs::exists(user.reported(damaged)));
  EXPECT_FALSE(at.updater().startup().outcome);
}

// A swap stopped halfway, in either direction, is left to the installer. Startup copies the
// installer into the attempt's run folder, starts it there with --repair and asks the program to
// exit. The journal and folders are untouched, as the installer needs them.
TEST(Startup, AnInterruptedSwapGoesBackToTheInstaller) {
  for (auto const state : {JournalState::swapping, JournalState::rollingBack}) {
    Installation at;
    at.writeAttempt(kId, state);
    auto const before = readFile(at.workspace().journal());
    auto const report = at.updater().startup();

    EXPECT_TRUE(report.exitNow);
    EXPECT_FALSE(report.problem);
    EXPECT_FALSE(report.outcome);
    ASSERT_EQ(at.launches.size(), 1u);
    auto const run = at.workspace().run(kId);
    EXPECT_EQ(at.launches[0].program, run / "brixupdate-apply");
    EXPECT_EQ(at.launches[0].cwd, run);
    // The process id and start time are the fixed ones from the fixture.
    EXPECT_EQ(at.launches[0].args,
              (std::vector<std::string>{"--work", at.workspace().folder.string(), "--pid", "4321", "--pid-started",
                                        "1700000000", "--repair"}));
    // The bytes match the installer that the fixture put in the bin folder.
    EXPECT_EQ(readFile(run / "brixupdate-apply"), "installer");
    EXPECT_EQ(readFile(at.workspace().journal()), before);
    EXPECT_TRUE(fs::exists(at.workspace().attempt(kId)));
  }

  Installation failing;
  failing.writeAttempt(kId, JournalState::swapping);
  // The fixture's launcher reads this member on each call, so setting it after construction still
  // takes effect.
  failing.launchAnswer = Error{ErrorCode::launchFailed, "can't start it"};
  auto const report = failing.updater().startup();
  // If the installer doesn't start, the program must keep running, since nothing would bring it
  // back; the launch error becomes the reported problem.
  EXPECT_FALSE(report.exitNow);
  ASSERT_TRUE(report.problem);
  EXPECT_EQ(*report.problem, (Error{ErrorCode::launchFailed, "can't start it"}));
  EXPECT_TRUE(fs::exists(failing.workspace().journal()));
}


TEST(Startup, AnAdministratorInstallationHandsAnInterruptedSwapToTheElevatedInstaller) {
  Installation at;
  at.writeAttempt(kId, JournalState::swapping);
  at.state().files = std::make_unique<AdminOnlyFiles>();
  std::vector<HelperLaunch> elevated;
  // Holds a reference to the local list above, so it may be called only while this test runs. The
  // returned identity stands for a helper that started.
  at.state().options.launchElevated = [&elevated](HelperLaunch const& launch) -> Result<ProcessIdentity> {
    elevated.push_back(launch);
    return ProcessIdentity{999, 1};
  };
  auto const report = at.updater().startup();
  // The message is read only when the check fails, because GoogleTest evaluates the streamed text
  // just then; on success there is no problem to read.
  EXPECT_FALSE(report.problem) << report.problem->message;
  EXPECT_TRUE(report.exitNow);
  ASSERT_EQ(elevated.size(), 1u);
  // The elevated installer gets its task through a request file in the user's workspace, so the
  // file has to parse, name this attempt and ask for a repair.
  auto const request = parseElevationRequest(readFile(at.state().user.request(kId)));
  ASSERT_TRUE(request.ok()) << request.error().message;
  EXPECT_TRUE(request.value().repair);
  EXPECT_EQ(request.value().id, kId);
}

}  // namespace
}  // namespace brixupdate
