/*
 * Runs runWaiter, which follows the elevated installer through its journal, starts the program
 * again and leaves notes in the user workspace. The tests play the elevated installer by writing
 * the journal themselves, before the run or from host.onSleep so that it changes between polls.
 * Whether that installer still runs is decided by host.onWait, and whether the started program
 * does by host.appExit. Results are read from the return value, the launches, the notes and the
 * log.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/ElevatedApply.h"
#include "brixupdate/src/install/Workspace.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using std::chrono::milliseconds;
using testing::FakeHost;
using testing::makeTree;

constexpr char kWaitId[] = "0123456789abcdef";

struct WaiterFixture : ::testing::Test {
  talvoro::testing::TempDir dir;
  std::filesystem::path prefix = dir.path() / "prefix";
  Workspace workspace = Workspace::forInstall(prefix, Layout::folder);
  LocalFileSystem files;
  FakeHost host;
  std::vector<std::string> lines;
  LogFn log = [this](std::string_view line) { lines.emplace_back(line); };
  ElevationRequest request;
  // A fixed identity that a hook can compare against, to answer for this process and no other.
  ProcessIdentity const elevatedInstaller{777, 5};

  WaiterFixture() {
    // The workspace folder is made up front because state() writes the journal straight into it.
    // The user workspace is left out, so the run has to create it before it can leave a note.
    makeTree(prefix, {{"bin/talvoro", "v2"}, {".brixupdate/", ""}});
    request.id = kWaitId;
    request.install = prefix;
    request.userWorkspace = dir.path() / "user";
    request.executable = "bin/talvoro";
    request.relaunchArgs = {"--after-update"};
    request.exitMs = milliseconds(3000);
    request.confirmMs = milliseconds(5000);
    // The elevated installer keeps running unless a test says otherwise.
    host.onWait = [](auto const&, auto) { return false; };
  }
  // Replaces the whole journal, leaving everything but id and state at its default. Calling it
  // from onSleep makes the next poll see the new state.
  void state(JournalState state, std::string const& id = kWaitId) {
    Journal journal;
    journal.id = id;
    journal.state = state;
    talvoro::testing::writeFile(workspace.journal(), toJson(journal));
  }
  // The last argument is the poll interval, which the tests rely on when they count sleeps.
  ApplyResult run(std::optional<ProcessIdentity> app, std::optional<ProcessIdentity> elevated) {
    return runWaiter(request, app, elevated, files, host, log, milliseconds(100));
  }
  bool logged(std::string const& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
  // The parameter hides the fixture's `prefix` folder: user("outcome-", ".json") gives
  // outcome-0123456789abcdef.json in the user workspace.
  std::filesystem::path user(std::string const& prefix, std::string const& suffix = "") {
    return request.userWorkspace / (prefix + kWaitId + suffix);
  }
};

// The limits match the elevated side's: 0 becomes 1000 ms and 900000 becomes 600000. Waits are
// cleared on each pass because both share one host, and nothing may be launched while the app
// still runs.
TEST_F(WaiterFixture, TheExitWaitIsClamped) {
  host.onWait = [](auto const&, auto) { return false; };
  for (auto const& [asked, waited] : {std::pair{0, 1000}, std::pair{900000, 600000}}) {
    host.waits.clear();
    request.exitMs = milliseconds(asked);
    EXPECT_EQ(run(ProcessIdentity{4242, 0}, elevatedInstaller), ApplyResult::appStillRunning);
    ASSERT_EQ(host.waits.size(), 1u);
    EXPECT_EQ(host.waits[0].second, milliseconds(waited));
  }
  EXPECT_TRUE(host.launches.empty());
}

// The installer is gone and no journal was written, so the waiter itself has to leave the outcome
// and bring the program back. It returns failed, while the note says rolled-back.
TEST_F(WaiterFixture, AnElevatedInstallerThatStopsBeforeAnyJournal) {
  host.onWait = [this](ProcessIdentity const& p, auto) { return p == elevatedInstaller; };
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::failed);
  EXPECT_EQ(talvoro::testing::readFile(user("outcome-", ".json")),
            "{\"detail\":\"the administrator helper stopped before it changed anything\",\"reason\":\"elevation-failed\","
            "\"result\":\"rolled-back\"}");
  ASSERT_EQ(host.launches.size(), 1u);
  auto const& spec = host.launches[0];
  EXPECT_EQ(spec.program, prefix / "bin" / "talvoro");
  EXPECT_EQ(spec.args, std::vector<std::string>{"--after-update"});
  // Hands the request's id to the relaunched program through its environment.
  EXPECT_EQ(spec.env, (std::vector<std::pair<std::string, std::string>>{{"BRIXUPDATE_RELAUNCH", kWaitId}}));
  EXPECT_TRUE(spec.detach);
  EXPECT_TRUE(logged("relaunching the previous version: started"));
}

// The program started first exits with 3 after sleep 1, and that is noted for the elevated side.
// The waiter keeps polling until the journal turns to rolledBack at sleep 5, then starts the
// previous version.
TEST_F(WaiterFixture, ANewVersionThatExitsEarlyIsNotedAndTheWaitGoesOn) {
  state(JournalState::swapped);
  host.onSleep = [this](std::size_t n) {
    if (n == 1) *host.appExit = 3;
    if (n == 5) state(JournalState::rolledBack);
  };
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::rolledBack);
  EXPECT_EQ(talvoro::testing::readFile(user("exited-")), "3");
  EXPECT_TRUE(logged("the new version exited with code 3 before confirming"));
  EXPECT_EQ(host.sleeps.size(), 5u);
  ASSERT_EQ(host.launches.size(), 2u) << "the new version, then the previous one";
  EXPECT_TRUE(logged("relaunching the new version: started"));
  EXPECT_TRUE(logged("relaunching the previous version: started"));
}

// Here appExit stays empty, so the program counts as running and a second start would put two
// copies side by side.
TEST_F(WaiterFixture, ARolledBackJournalLeavesARunningProgramAlone) {
  state(JournalState::swapped);
  host.onSleep = [this](std::size_t n) {
    if (n == 2) state(JournalState::rolledBack);
  };
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::rolledBack);
  EXPECT_EQ(host.launches.size(), 1u);
}

TEST_F(WaiterFixture, ConfirmedAndSwappedEnds) {
  state(JournalState::confirmed);
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::updated);
  EXPECT_EQ(host.launches.size(), 1u);

  host.launches.clear();
  state(JournalState::swapped);
  // The elevated installer has now exited with the journal still at swapped, so no further change
  // is expected and the wait ends early. The program is still running, hence no exit note.
  host.onWait = [](auto const&, auto) { return true; };
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::unconfirmed);
  EXPECT_EQ(host.launches.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(user("exited-")));
}

// Two starts fail and the third works, after which no more are made. Confirmation comes at sleep
// 4, leaving enough polls for the retries.
TEST_F(WaiterFixture, AFailingStartIsTriedAgainWhileSwapped) {
  state(JournalState::swapped);
  int starts = 0;
  host.onLaunch = [&](LaunchSpec const&) -> std::optional<Error> {
    if (++starts < 3) return Error{ErrorCode::launchFailed, "can't start"};
    return std::nullopt;
  };
  host.onSleep = [this](std::size_t n) {
    if (n == 4) state(JournalState::confirmed);
  };
  EXPECT_EQ(run(std::nullopt, elevatedInstaller), ApplyResult::updated);
  EXPECT_EQ(starts, 3);
  EXPECT_TRUE(logged("relaunching the new version: can't start"));
}

// With no identity the waiter can't see the elevated installer stop, so only the deadline ends the
// wait: 608000 ms, or 6080 polls, which pass at once on the fake clock.
TEST_F(WaiterFixture, WithoutTheElevatedIdentityItWaitsUntilTheDeadline) {
  state(JournalState::staged, "fedcba9876543210");  // another attempt: ignored
  EXPECT_EQ(run(std::nullopt, std::nullopt), ApplyResult::failed);
  // Ten minutes plus both clamped waits, in 100 ms polls.
  EXPECT_EQ(host.sleeps.size(), (600000u + 3000u + 5000u) / 100u);
  ASSERT_EQ(host.launches.size(), 1u);
  EXPECT_TRUE(logged("relaunching the previous version: started"));
  // Unlike the case where the installer is seen to stop, no outcome is written here.
  EXPECT_FALSE(std::filesystem::exists(user("outcome-", ".json")));
}

}  // namespace
}  // namespace brixupdate
