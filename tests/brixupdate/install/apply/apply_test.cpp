/*
 * Runs runApply against a small installation in a temporary folder, with a file system and a host
 * whose hooks inject failures. A run waits for the app and other programs to end, takes the lock,
 * swaps the staged entries in, launches the new version and polls the journal for its
 * confirmation; a failure on the way leads to an undo and a launch of the old version. Tests steer
 * this through the hooks and by editing the journal on disk, the state shared between runs, then
 * compare the result, tree, journal, launches and log lines.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Apply.h"
#include "brixupdate/src/install/FileLock.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using std::chrono::milliseconds;
using testing::FaultyFileSystem;
using testing::FakeHost;
using testing::makeTree;
using testing::readTree;
using Tree = std::map<std::string, std::string>;

constexpr char kId[] = "0123456789abcdef";

// Folders appear with a trailing slash and no content. The two trees differ in three file
// contents, so a mixture of versions matches neither.
Tree const kOld{{"bin/", ""},       {"bin/talvoro", "v1"},       {"bin/brixupdate-apply", "a1"},
                {"Resources/", ""}, {"Resources/brixupdate.json", "1"}, {"user.ini", "mine"}};
// user.ini isn't in the staged tree; it is here because the journal lists it under preserve and
// the swap must carry it over.
Tree const kNew{{"bin/", ""},       {"bin/talvoro", "v2"},       {"bin/brixupdate-apply", "a2"},
                {"Resources/", ""}, {"Resources/brixupdate.json", "2"}, {"user.ini", "mine"}};

// Holds one complete installation at version 1 with version 2 staged. Tests that loop over cases
// build a new one per case, since a run changes both the tree and the journal.
struct Install {
  talvoro::testing::TempDir dir;
  // Reads dir, so dir has to be declared first: members are initialized in declaration order.
  Workspace workspace = Workspace::forInstall(dir.path() / "prefix", Layout::folder);
  FaultyFileSystem files;
  FakeHost host;
  std::vector<std::string> lines;
  // Captures this, so an Install has to stay where it was built; a copy's log would still append
  // to the lines of the first object.
  LogFn log = [this](std::string_view line) { lines.emplace_back(line); };

  Install() {
    makeTree(workspace.target, {{"bin/talvoro", "v1"}, {"bin/brixupdate-apply", "a1"},
                                {"Resources/brixupdate.json", "1"}, {"user.ini", "mine"}});
    makeTree(workspace.stage(kId), {{"bin/talvoro", "v2"}, {"bin/brixupdate-apply", "a2"},
                                    {"Resources/brixupdate.json", "2"}});
    // The state is left at its default, staged, which is the state from which a normal run starts.
    Journal journal;
    journal.id = kId;
    journal.app = "talvoro";
    journal.from = "1.0.0";
    journal.to = "2.0.0";
    journal.executable = "bin/talvoro";
    journal.preserve = {"user.ini"};
    journal.relaunchArgs = {"--updated"};
    journal.exitMs = milliseconds(3000);
    journal.confirmMs = milliseconds(5000);
    journal.retry.retryAttempts = 3;
    write(journal);
  }

  // No app process is set, so a run made from this skips the wait for the app unless the test
  // fills it in.
  ApplyRequest request() {
    ApplyRequest r;
    r.work = workspace.folder;
    r.id = kId;
    r.lockTimeoutMs = milliseconds(200);
    return r;
  }
  // Writes straight to disk and not through files, so the fault hooks don't affect what a test
  // sets up.
  void write(Journal const& journal) { talvoro::testing::writeFile(workspace.journal(), toJson(journal)); }
  Journal journal() {
    auto parsed = parseJournal(talvoro::testing::readFile(workspace.journal()));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed.value() : Journal{};
  }
  // Leaves .brixupdate out, so the result can be compared whole with kOld or kNew.
  Tree installed() { return readTree(workspace.target, {".brixupdate"}); }
  bool logged(std::string const& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The new version's start-up marks the journal confirmed.
  void confirmOnSleep(std::size_t sleeps) {
    host.onSleep = [this, sleeps](std::size_t n) {
      if (n != sleeps) return;
      auto j = journal();
      j.state = JournalState::confirmed;
      write(j);
    };
  }
};

struct ApplyFixture : ::testing::Test, Install {};

TEST(ApplyResults, TextsAndExitStatuses) {
  struct Row {
    ApplyResult result;
    char const* text;
    int status;
  };
  // The last row casts a number that names no result and expects it to be treated as failed. An
  // unconfirmed update exits with 0, like a confirmed one.
  for (auto const& row : {Row{ApplyResult::updated, "updated", 0}, Row{ApplyResult::unconfirmed, "unconfirmed", 0},
                          Row{ApplyResult::rolledBack, "rolled-back", 1},
                          Row{ApplyResult::nothingToDo, "nothing-to-do", 0},
                          Row{ApplyResult::appStillRunning, "app-still-running", 3}, Row{ApplyResult::busy, "busy", 4},
                          Row{ApplyResult::failed, "failed", 2}, Row{ApplyResult::refused, "refused", 5},
                          Row{static_cast<ApplyResult>(42), "failed", 2}}) {
    EXPECT_EQ(toString(row.result), row.text);
    EXPECT_EQ(exitCodeFor(row.result), row.status) << row.text;
  }
}

TEST_F(ApplyFixture, ConfirmedUpdateKeepsTheNewVersion) {
  confirmOnSleep(2);
  auto r = request();
  r.appProcess = ProcessIdentity{4242, 1700000000};
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::updated);
  EXPECT_EQ(installed(), kNew);
  ASSERT_EQ(host.waits.size(), 1u);
  EXPECT_EQ(host.waits[0].first, (ProcessIdentity{4242, 1700000000}));
  // The limit is the journal's exitMs, so the journal is read before the wait begins.
  EXPECT_EQ(host.waits[0].second, milliseconds(3000));
  ASSERT_EQ(host.launches.size(), 1u);
  auto const& spec = host.launches[0];
  EXPECT_EQ(spec.program, workspace.target / "bin" / "talvoro");
  EXPECT_EQ(spec.args, std::vector<std::string>{"--updated"});
  EXPECT_EQ(spec.cwd, workspace.target);
  // The variable carries the attempt's id to the program that is started; a relaunch of the
  // previous version gets it as well.
  EXPECT_EQ(spec.env, (std::vector<std::pair<std::string, std::string>>{{"BRIXUPDATE_RELAUNCH", kId}}));
  EXPECT_TRUE(spec.detach);
  EXPECT_EQ(lines.front(), "applying " + std::string(kId) + " in " + toUtf8(workspace.target));
  EXPECT_TRUE(logged("swapping 6 entries"));
  EXPECT_TRUE(logged("swapped; starting 2.0.0"));
  EXPECT_TRUE(logged("the new version confirmed the update"));
  EXPECT_EQ(journal().state, JournalState::confirmed);
  // The moves stay listed in the journal after success, one for each of the 6 entries logged.
  EXPECT_EQ(journal().moves.size(), 6u);
}

TEST_F(ApplyFixture, AVanishedJournalCountsAsConfirmed) {
  // The journal is removed during the first poll, after the swap. A journal missing at the start
  // gives nothing-to-do instead.
  host.onSleep = [this](std::size_t) { std::filesystem::remove(workspace.journal()); };
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::updated);
  EXPECT_EQ(installed(), kNew);
}

TEST_F(ApplyFixture, ANewVersionThatExitsFirstIsRolledBack) {
  // The code doesn't matter: even 0 leads to a rollback, because the program ended before it
  // confirmed.
  for (int const code : {3, 0, 137}) {
    SCOPED_TRACE(code);
    Install fresh;
    fresh.host.onSleep = [&fresh, code](std::size_t) { *fresh.host.appExit = code; };
    EXPECT_EQ(runApply(fresh.request(), fresh.files, fresh.host, fresh.log), ApplyResult::rolledBack);
    EXPECT_EQ(fresh.installed(), kOld);
    auto const j = fresh.journal();
    EXPECT_EQ(j.state, JournalState::rolledBack);
    std::string const detail = "the new version exited with code " + std::to_string(code) + " before it finished starting";
    EXPECT_EQ(j.outcome, (JournalOutcome{"rolled-back", "exited", detail}));
    EXPECT_FALSE(j.reported);
    EXPECT_TRUE(fresh.logged("rolling back (exited): " + detail));
    EXPECT_TRUE(fresh.logged("relaunching the previous version: started"));
    // The first launch is the new version, the second the restored one.
    ASSERT_EQ(fresh.host.launches.size(), 2u);
    EXPECT_EQ(fresh.host.launches[1].env,
              (std::vector<std::pair<std::string, std::string>>{{"BRIXUPDATE_RELAUNCH", kId}}));
  }
}

// A new version that still runs is left in place, since it may yet confirm. The state stays
// swapped, from which a later repair can still roll back.
TEST_F(ApplyFixture, AHangingNewVersionEndsUnconfirmed) {
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::unconfirmed);
  EXPECT_EQ(installed(), kNew);
  EXPECT_EQ(journal().state, JournalState::swapped);
  EXPECT_EQ(host.sleeps.size(), 50u) << "5000 ms of confirmation wait in 100 ms polls";
  EXPECT_TRUE(logged("no confirmation yet; the new version's startup() will confirm when it gets there"));
}

TEST_F(ApplyFixture, ZeroConfirmationWaitLooksOnce) {
  auto j = journal();
  j.confirmMs = milliseconds(0);
  write(j);
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::unconfirmed);
  // The journal is still looked at after the launch, but with no time to wait there is no poll
  // sleep.
  EXPECT_TRUE(host.sleeps.empty());
}

TEST_F(ApplyFixture, HeldLockIsBusyAndChangesNothing) {
  // held has to outlive the run, because the lock must stay taken while runApply tries for it.
  // With a timeout of 0 the run gives up at the first try.
  auto held = FileLock::acquire(workspace.lock(), milliseconds(0));
  ASSERT_TRUE(held.ok());
  auto r = request();
  r.lockTimeoutMs = milliseconds(0);
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::busy);
  EXPECT_EQ(installed(), kOld);
  EXPECT_EQ(journal().state, JournalState::staged);
  EXPECT_TRUE(host.launches.empty());
}

struct MoveFailure {
  ErrorCode code;
  char const* reason;
};

class FailingMove : public ApplyFixture, public ::testing::WithParamInterface<MoveFailure> {};

TEST_P(FailingMove, UndoRestoresEverything) {
  // The fourth move, bringing the new bin in, fails; three are undone.
  files.onMove = [this](auto const& from, auto const&) -> std::optional<Error> {
    if (from == workspace.stage(kId) / "bin") return Error{GetParam().code, "refused"};
    return std::nullopt;
  };
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::rolledBack);
  files.onMove = nullptr;
  EXPECT_EQ(installed(), kOld);
  auto const j = journal();
  EXPECT_EQ(j.state, JournalState::rolledBack);
  ASSERT_TRUE(j.outcome);
  EXPECT_EQ(j.outcome->reason, GetParam().reason);
  // The progress file must be gone once the undo is complete.
  EXPECT_FALSE(std::filesystem::exists(workspace.progress(kId)));
  ASSERT_EQ(host.launches.size(), 1u) << "only the previous version is started";
  EXPECT_EQ(host.launches[0].program, workspace.target / "bin" / "talvoro");
}

// While moving, notWritable is reported as "in-use", just like inUse. The same code from the probe
// before any move gives "not-writable".
INSTANTIATE_TEST_SUITE_P(Codes, FailingMove,
                         ::testing::Values(MoveFailure{ErrorCode::io, "io"}, MoveFailure{ErrorCode::inUse, "in-use"},
                                           MoveFailure{ErrorCode::notWritable, "in-use"}));

TEST_F(ApplyFixture, AnUnfinishedUndoIsLeftForTheNextStart) {
  files.onMove = [this](auto const&, auto const&) -> std::optional<Error> {
    // The third move fails, and so does every move back.
    if (files.moves >= 3) return Error{ErrorCode::io, "stuck"};
    return std::nullopt;
  };
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::failed);
  EXPECT_EQ(exitCodeFor(ApplyResult::failed), 2);
  // This state tells a later run that files are still out of place and the undo has to go on.
  EXPECT_EQ(journal().state, JournalState::rollingBack);
  // The undo is tried four times in all: a first try and three more, with a pause of 2000 ms
  // before each of those.
  EXPECT_EQ(std::count(host.sleeps.begin(), host.sleeps.end(), milliseconds(2000)), 3);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](auto const& l) { return l.starts_with("the rollback is incomplete, trying again: "); }),
            3);
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](auto const& l) {
    return l.starts_with("the rollback is incomplete and will be retried on the next start: ");
  }));
  // The program in place starts, told that the repair failed, so that it
  // reports the problem instead of handing the repair back at once.
  ASSERT_EQ(host.launches.size(), 1u);
  EXPECT_NE(std::find(host.launches[0].env.begin(), host.launches[0].env.end(),
                      std::pair<std::string, std::string>{kRepairFailedVariable, kId}),
            host.launches[0].env.end());
  host.launches.clear();

  // The next start hands the attempt to a repair, which finishes the undo.
  files.onMove = nullptr;
  auto r = request();
  r.repair = true;
  // A repair needs no id; it takes the attempt that the journal names.
  r.id.clear();
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::rolledBack);
  EXPECT_EQ(installed(), kOld);
}

TEST_F(ApplyFixture, LaunchFailureRollsBack) {
  int launches = 0;
  // Only the first launch fails, so the previous version can still be started. The host records
  // failed launches too, which is why two are expected below.
  host.onLaunch = [&](LaunchSpec const&) -> std::optional<Error> {
    if (++launches == 1) return Error{ErrorCode::launchFailed, "no such program"};
    return std::nullopt;
  };
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::rolledBack);
  EXPECT_EQ(installed(), kOld);
  EXPECT_EQ(journal().outcome,
            (JournalOutcome{"rolled-back", "launch-failed", "the new version couldn't be started: no such program"}));
  EXPECT_EQ(host.launches.size(), 2u);
}

// Each row stops the run at a different point before the first move. The outcome is still a
// rollback, written to the journal, though no file has to be put back.
TEST_F(ApplyFixture, EarlyRefusalsRollBackBeforeAnyMove) {
  struct Row {
    char const* name;
    std::function<void(Install&)> arrange;
    JournalOutcome outcome;
  };
  std::vector<Row> const rows = {
      {"not writable",
       [](Install& f) {
         f.files.onProbe = [](auto const&) -> std::optional<Error> { return Error{ErrorCode::notWritable, "read-only"}; };
       },
       {"rolled-back", "not-writable", "read-only"}},
      {"no program staged",
       [](Install& f) { std::filesystem::remove(f.workspace.stage(kId) / "bin" / "talvoro"); },
       {"rolled-back", "io", "the staged update has no bin/talvoro"}},
      {"plan fails",
       [](Install& f) {
         auto j = f.journal();
         // The plan refuses a preserved path that contains "..", before anything is touched.
         j.preserve = {"bin/x/../../y"};
         f.write(j);
       },
       {"rolled-back", "io", "unsafe path in the update journal: \"bin/x/../../y\""}},
      {"journal can't be saved",
       [](Install& f) {
         f.files.onWrite = [&f](auto const&) -> std::optional<Error> {
           f.files.onWrite = nullptr;  // only the first save fails
           return Error{ErrorCode::diskFull, "disk full"};
         };
       },
       {"rolled-back", "io", "disk full"}},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    Install f;
    row.arrange(f);
    EXPECT_EQ(runApply(f.request(), f.files, f.host, f.log), ApplyResult::rolledBack);
    EXPECT_EQ(f.files.moves, 0);
    EXPECT_EQ(f.installed(), kOld);
    EXPECT_EQ(f.journal().state, JournalState::rolledBack);
    EXPECT_EQ(f.journal().outcome, row.outcome);
    // The plan is discarded as well, so a later run finds no moves to undo.
    EXPECT_TRUE(f.journal().moves.empty());
  }
}

TEST_F(ApplyFixture, AnAppThatDoesNotExitIsNotedInTheJournal) {
  // False means that the wait ran out with the app still alive.
  host.onWait = [](auto const&, auto) { return false; };
  auto r = request();
  r.appProcess = ProcessIdentity{4242, 0};
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::appStillRunning);
  // The attempt stays staged, so it can be applied later; lastError records why this run gave up.
  EXPECT_EQ(journal().state, JournalState::staged);
  EXPECT_EQ(journal().lastError, "the app (process 4242) didn't exit within 3000 ms");
  EXPECT_EQ(installed(), kOld);
}

TEST_F(ApplyFixture, WaitsForOtherProgramsOfTheInstallation) {
  // Process 99 is another installer copy in the workspace; 77 runs from the
  // install and ends after three looks.
  int looks = 0;
  // A process found in the workspace folder is subtracted from those found in the installation, so
  // 99 doesn't block the update although both answers contain it. looks counts just the questions
  // about the installation.
  host.onProcesses = [&](std::filesystem::path const& folder) -> std::vector<std::int32_t> {
    if (folder == workspace.folder) return {99};
    return ++looks <= 3 ? std::vector<std::int32_t>{77, 99} : std::vector<std::int32_t>{99};
  };
  // Looks 1 to 3 find process 77 and are each followed by a sleep, so the fourth sleep is the
  // first one of the confirmation wait.
  confirmOnSleep(4);
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::updated);
  EXPECT_EQ(looks, 5) << "one more look under the lock";
}

TEST_F(ApplyFixture, AnotherProgramThatStaysGivesUp) {
  host.onProcesses = [&](std::filesystem::path const& folder) -> std::vector<std::int32_t> {
    if (folder == workspace.folder) return {};
    return {77, 78};
  };
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::appStillRunning);
  EXPECT_EQ(host.sleeps.size(), 30u) << "3000 ms in 100 ms polls";
  // Both programs stay, but the message names just the first.
  std::string const text =
      "another program from " + toUtf8(workspace.target) + " is still running (process 77)";
  EXPECT_TRUE(logged(text));
  EXPECT_EQ(journal().lastError, text);
}

// Without repair, the journal must be for the requested attempt and not be past the swap. With
// repair, staged and rolled-back leave nothing to undo.
TEST_F(ApplyFixture, JournalStatesThisRunLeavesAlone) {
  struct Row {
    JournalState state;
    bool otherId;
    bool repair;
    char const* line;
  };
  std::string const other = "fedcba9876543210";
  for (auto const& row : {
           Row{JournalState::staged, true, false, "nothing to do: the journal is staged for attempt fedcba9876543210"},
           Row{JournalState::swapped, false, false, "nothing to do: the journal is swapped for attempt 0123456789abcdef"},
           Row{JournalState::confirmed, false, false,
               "nothing to do: the journal is confirmed for attempt 0123456789abcdef"},
           Row{JournalState::staged, false, true, "nothing to repair: the journal is staged"},
           Row{JournalState::rolledBack, false, true, "nothing to repair: the journal is rolled-back"},
       }) {
    SCOPED_TRACE(row.line);
    Install f;
    auto j = f.journal();
    j.state = row.state;
    if (row.otherId) j.id = other;
    f.write(j);
    auto r = f.request();
    r.repair = row.repair;
    EXPECT_EQ(runApply(r, f.files, f.host, f.log), ApplyResult::nothingToDo);
    EXPECT_EQ(f.lines.back(), row.line);
    EXPECT_EQ(f.installed(), kOld);
    // Compares the whole journal, so a run with nothing to do may not even leave a lastError
    // behind.
    EXPECT_EQ(f.journal(), j);
  }
}

TEST_F(ApplyFixture, NoJournalIsNothingToDo) {
  std::filesystem::remove(workspace.journal());
  auto r = request();
  r.appProcess = ProcessIdentity{4242, 0};
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::nothingToDo);
  // With no journal to give exitMs, the wait for the app uses 60000 ms. It happens even though
  // there is then nothing to apply.
  EXPECT_EQ(host.waits.at(0).second, milliseconds(60000));
  EXPECT_TRUE(lines.back().starts_with("no update to apply: ")) << lines.back();
}

TEST_F(ApplyFixture, NotAWorkspaceFails) {
  auto r = request();
  r.work = dir.path() / "prefix" / "elsewhere";
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::failed);
  // The log holds this one line, so the folder is refused before the usual "applying" line.
  EXPECT_EQ(lines, std::vector<std::string>{"not a brixupdate workspace: " + toUtf8(r.work)});
}

// The installer is killed between two moves: a later run, with --repair or
// without, puts the previous version back whole and loses nothing.
TEST_F(ApplyFixture, RepairAfterAnInterruptionBetweenMoves) {
  for (bool const repair : {true, false}) {
    SCOPED_TRACE(repair);
    Install f;
    struct Killed {};
    f.files.onMove = [&f](auto const&, auto const&) -> std::optional<Error> {
      // Three moves are done when the fourth throws. The exception passes through runApply without
      // its undo running, which leaves the disk as a killed process would.
      if (f.files.moves == 4) throw Killed{};
      return std::nullopt;
    };
    EXPECT_THROW(runApply(f.request(), f.files, f.host, f.log), Killed);
    f.files.onMove = nullptr;
    // The state is saved before the first move, so a later run can recognise the interrupted swap.
    EXPECT_EQ(f.journal().state, JournalState::swapping);
    EXPECT_NE(f.installed(), kOld);

    ApplyRequest r = f.request();
    // Without repair the request still carries the matching id; a journal found in swapping is
    // then undone and not resumed.
    if (repair) {
      r.id.clear();
      r.repair = true;
    }
    // A new host and log show just what the second run does.
    FakeHost second;
    std::vector<std::string> lines;
    EXPECT_EQ(runApply(r, f.files, second, [&](std::string_view l) { lines.emplace_back(l); }),
              ApplyResult::rolledBack);
    EXPECT_EQ(f.installed(), kOld);
    EXPECT_EQ(f.journal().outcome,
              (JournalOutcome{"rolled-back", "interrupted",
                              "the update was interrupted before it finished and has been undone"}));
    // A repair is asked for with an empty id, which leaves two spaces after "repairing".
    EXPECT_EQ(lines.front(), repair ? "repairing  in " + toUtf8(f.workspace.target)
                                    : "applying " + std::string(kId) + " in " + toUtf8(f.workspace.target));
    ASSERT_EQ(second.launches.size(), 1u);
    EXPECT_EQ(second.launches[0].env, (std::vector<std::pair<std::string, std::string>>{{"BRIXUPDATE_RELAUNCH", kId}}));
    // The staged tree is whole again too.
    EXPECT_EQ(readTree(f.workspace.stage(kId)).at("bin/talvoro"), "v2");
  }
}

TEST_F(ApplyFixture, RepairOfASwappedAttemptRollsBack) {
  // This run leaves the new version in place with the journal at swapped, the state the repair
  // then undoes.
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::unconfirmed);
  auto r = request();
  r.repair = true;
  EXPECT_EQ(runApply(r, files, host, log), ApplyResult::rolledBack);
  EXPECT_EQ(installed(), kOld);
}

}  // namespace
}  // namespace brixupdate

namespace brixupdate {
namespace {

// A copy of the program started just before the lock was taken must end
// before anything moves: the installer looks again under the lock.
TEST_F(ApplyFixture, LooksForRunningProgramsAgainUnderTheLock) {
  int looks = 0;
  bool movedWhileRunning = false;
  host.onProcesses = [&](std::filesystem::path const& folder) -> std::vector<std::int32_t> {
    if (folder == workspace.folder) return {};
    ++looks;
    // Look 1 is clear, look 2 finds process 77, and looks 3 and 4 are clear: after a hit, one
    // clear look isn't enough to start moving.
    return looks == 2 ? std::vector<std::int32_t>{77} : std::vector<std::int32_t>{};
  };
  files.onMove = [&](auto const&, auto const&) -> std::optional<Error> {
    // Sets a flag instead of failing the move, so the run finishes and the count of looks can be
    // checked as well.
    if (looks < 4) movedWhileRunning = true;
    return std::nullopt;
  };
  // The first sleep falls in the wait for process 77, so the confirmation is written on the
  // second, after the swap.
  confirmOnSleep(2);
  EXPECT_EQ(runApply(request(), files, host, log), ApplyResult::updated);
  EXPECT_EQ(looks, 4);
  EXPECT_FALSE(movedWhileRunning);
}

// A repair that ran meanwhile and put the attempt back decides the result:
// the installer never reports "updated" for an update that is gone.
TEST_F(ApplyFixture, TheResultIsWhatTheJournalEndsIn) {
  struct Row {
    JournalState state;
    ApplyResult result;
  } const rows[] = {
      {JournalState::rolledBack, ApplyResult::rolledBack},
      {JournalState::rollingBack, ApplyResult::failed},
      {JournalState::confirmed, ApplyResult::updated},
  };
  for (auto const& row : rows) {
    Install f;
    // Changes just the journal and only on the first poll. The files stay as swapped, so the
    // result can come from nothing but the state that was read.
    f.host.onSleep = [&f, &row](std::size_t n) {
      if (n != 1) return;
      auto j = f.journal();
      j.state = row.state;
      f.write(j);
    };
    EXPECT_EQ(runApply(f.request(), f.files, f.host, f.log), row.result) << toString(row.state);
  }
}

}  // namespace
}  // namespace brixupdate
