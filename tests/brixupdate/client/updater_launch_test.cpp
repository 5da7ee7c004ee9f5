/*
 * Checks how Updater starts the installer: which file it runs, from which folder, with which
 * arguments, and what happens to the journal, the lock and the elevation request around the start.
 * Most tests write a journal by hand in place of a prepared update, then call launch with a
 * matching PreparedUpdate and read what a recording callback received. Repairs go through
 * startHelper directly, and one test starts a real shell script. Administrator attempts depend on
 * a request file in the user workspace instead of the journal, and need a second, unelevated
 * process that waits for the first.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "brixupdate/src/install/FileLock.h"
#include "tests/brixupdate/client/updater_fixture.h"

namespace brixupdate {
namespace {

using namespace brixupdate::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string const kId = "0123456789abcdef";

fs::path workFolder(Install const& install) { return install.root() / ".brixupdate"; }

// Puts an attempt on disk without downloading or staging anything. launch compares the id and
// state found here with the PreparedUpdate it is given, so a test picks these two to have the
// attempt accepted or refused.
void writeLaunchJournal(Install const& install, std::string const& id, JournalState state,
                  std::string const& lastError = {}) {
  Journal j;
  j.id = id;
  j.app = "talvoro";
  j.from = "1.0.0";
  j.to = "2.0.0";
  j.state = state;
  j.executable = "bin/talvoro";
  j.package = std::string(64, 'a');
  j.lastError = lastError;
  fs::create_directories(workFolder(install));
  talvoro::testing::writeFile(workFolder(install) / "journal.json", toJson(j));
}

// Options whose plain start records the launch instead of starting anything.
struct Recorded {
  std::vector<HelperLaunch> launches;
  // Success unless a test sets something else; the callback hands it back as the outcome of the
  // start.
  Result<Unit> answer = Unit{};
};

// The callback keeps a reference to `recorded`, which must therefore outlive the Updater built
// from these options.
UpdaterOptions recording(Install& install, Recorded& recorded) {
  auto options = install.options();
  options.launchPlain = [&recorded](HelperLaunch const& launch) {
    recorded.launches.push_back(launch);
    return recorded.answer;
  };
  return options;
}

// The six arguments that a normal start and a repair share, followed by the tail: "--id" and the
// id make 8, "--repair" alone makes 7. The process is named by its pid together with its start
// time, as a pid alone can be given to another process later.
std::vector<std::string> expectedArgs(Install const& install, std::vector<std::string> tail) {
  auto const me = currentProcess();
  std::vector<std::string> args{"--work",        workFolder(install).string(),         "--pid",
                                std::to_string(me.pid), "--pid-started", std::to_string(me.started)};
  args.insert(args.end(), tail.begin(), tail.end());
  return args;
}

TEST(UpdaterLaunch, StartsACopyOfTheInstallerForTheAttempt) {
  Install install;
  writeLaunchJournal(install, kId, JournalState::staged);
  auto const run = workFolder(install) / "run" / kId;
  fs::create_directories(run);
  // A leftover from an earlier start under the same id. It must be overwritten, or an outdated
  // installer would run.
  talvoro::testing::writeFile(run / "brixupdate-apply", "old copy");

  Recorded recorded;
  Updater updater(recording(install, recorded));
  // The last field is false for an attempt that needs no administrator.
  auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
  ASSERT_TRUE(result.ok()) << result.error().message;
  ASSERT_EQ(recorded.launches.size(), 1u);
  auto const& launch = recorded.launches[0];
  // The program is the copy in the run folder, not the file in bin, and the run folder is also its
  // working directory.
  EXPECT_EQ(launch.program, run / "brixupdate-apply");
  EXPECT_EQ(launch.cwd, run);
  EXPECT_EQ(launch.args, expectedArgs(install, {"--id", kId}));
  EXPECT_EQ(launch.args.size(), 8u);
  EXPECT_EQ(talvoro::testing::readFile(run / "brixupdate-apply"), "installer 1");
  EXPECT_EQ(install.logs.back(), "starting " + (run / "brixupdate-apply").string() + " to apply " + kId);

  // The journal is left staged; the lock is free again.
  auto const journal = parseJournal(talvoro::testing::readFile(workFolder(install) / "journal.json"));
  ASSERT_TRUE(journal.ok());
  EXPECT_EQ(journal.value().state, JournalState::staged);
  // With a timeout of 0 ms this succeeds only if launch has already let go of the lock; the
  // started installer would otherwise find it taken.
  EXPECT_TRUE(FileLock::acquire(workFolder(install) / "lock", 0ms).ok());
}

// An attempt may be started only while the journal exists, carries its id and says staged. The
// four rows break these conditions one at a time and must give the same error, which names the id
// asked for and not the one found in the journal.
TEST(UpdaterLaunch, RefusesAnAttemptThatIsNoLongerStaged) {
  struct Case {
    char const* name;
    bool journal;
    std::string id;
    JournalState state;
  } const cases[] = {
      {"no journal", false, kId, JournalState::staged},
      {"another attempt", true, "fedcba9876543210", JournalState::staged},
      {"swapping", true, kId, JournalState::swapping},
      {"confirmed", true, kId, JournalState::confirmed},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    // Made here as well, so that the row without a journal has a work folder and lacks just the
    // journal file.
    fs::create_directories(workFolder(install));
    if (c.journal) writeLaunchJournal(install, c.id, c.state);
    Recorded recorded;
    Updater updater(recording(install, recorded));
    auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (Error{ErrorCode::invalidArgument, "update " + kId + " is no longer staged"}));
    EXPECT_TRUE(recorded.launches.empty());
  }
}

TEST(UpdaterLaunch, ClearsTheLastErrorBeforeStarting) {
  Install install;
  writeLaunchJournal(install, kId, JournalState::staged, "another update is in progress");
  Recorded recorded;
  auto options = recording(install, recorded);
  std::string seen;
  // Replaces the recording callback, to read the journal at the very moment of the start. The
  // cleared error must already be on disk by then; clearing it afterwards could wipe out an error
  // the installer has just written.
  options.launchPlain = [&](HelperLaunch const&) -> Result<Unit> {
    seen = parseJournal(talvoro::testing::readFile(workFolder(install) / "journal.json")).value().lastError;
    return Error{ErrorCode::launchFailed, "can't start it"};
  };
  Updater updater(options);
  auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
  ASSERT_FALSE(result.ok());
  // The start's own error comes back unchanged. It also proves that the callback ran, which the
  // next check alone can't, because `seen` is empty from the beginning.
  EXPECT_EQ(result.error(), (Error{ErrorCode::launchFailed, "can't start it"}));
  EXPECT_EQ(seen, "");
}

TEST(UpdaterLaunch, WaitsForTheLockAndGivesUp) {
  Install install;
  writeLaunchJournal(install, kId, JournalState::staged);
  // Stays in scope until the end of the test, so the lock is taken during the whole launch.
  auto held = FileLock::acquire(workFolder(install) / "lock", 0ms);
  ASSERT_TRUE(held.ok());
  Recorded recorded;
  Updater updater(recording(install, recorded));
  // Shortens the wait for this test; it has to be set between construction and launch.
  updater.state().lockTimeout = 100ms;
  auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, ErrorCode::busy);
  EXPECT_TRUE(recorded.launches.empty());
}

TEST(UpdaterLaunch, FailsWhenTheInstallationHasNoInstaller) {
  Install install;
  writeLaunchJournal(install, kId, JournalState::staged);
  // The constructor of Install has put the installer there. The error names this path in the
  // installation, not the place in the run folder where the copy would have gone.
  fs::remove(install.root() / "bin" / "brixupdate-apply");
  Recorded recorded;
  Updater updater(recording(install, recorded));
  auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            (Error{ErrorCode::helperMissing,
                   "the update helper " + (install.root() / "bin" / "brixupdate-apply").string() + " is missing"}));
  EXPECT_TRUE(recorded.launches.empty());
}

// An interrupted swap can leave the installer in different places, so a repair searches them in a
// fixed order: the run folder's copy, the installation, the backup, the staged tree. Each row also
// fills the places that come later in that order. In the second row, for example, target, backup
// and stage exist and "target" must win, which shows the order and not merely that something was
// found.
TEST(UpdaterLaunch, RepairFindsTheInstallerWhereTheSwapLeftIt) {
  struct Case {
    char const* name;
    bool copy, target, backup, stage;
    char const* started;  // the copy's content; empty: helper-missing
  } const cases[] = {
      {"copy from the interrupted run", true, true, true, true, "copy"},
      {"from the installation", false, true, true, true, "target"},
      {"from the backup", false, false, true, true, "backup"},
      {"from the staged tree", false, false, false, true, "stage"},
      {"nowhere", false, false, false, false, ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    auto const rel = fs::path("bin") / "brixupdate-apply";
    // Removes the one that Install made, so that a row's flags alone decide where an installer
    // exists.
    fs::remove(install.root() / rel);
    auto const put = [](fs::path const& path, std::string const& text) {
      fs::create_directories(path.parent_path());
      talvoro::testing::writeFile(path, text);
    };
    auto const run = workFolder(install) / "run" / kId;
    if (c.copy) put(run / "brixupdate-apply", "copy");
    if (c.target) put(install.root() / rel, "target");
    if (c.backup) put(workFolder(install) / "backup" / kId / rel, "backup");
    if (c.stage) put(workFolder(install) / "stage" / kId / "new" / rel, "stage");

    Recorded recorded;
    Updater updater(recording(install, recorded));
    // The flag asks for a repair: the arguments end in "--repair" without an id, and no journal is
    // needed to get this far.
    auto const result = updater.state().startHelper(kId, true);
    if (*c.started == '\0') {
      ASSERT_FALSE(result.ok());
      // Even after the search has failed in four places, the message names the path in the
      // installation.
      EXPECT_EQ(result.error(), (Error{ErrorCode::helperMissing,
                                       "the update helper " + (install.root() / rel).string() + " is missing"}));
      continue;
    }
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_EQ(recorded.launches.size(), 1u);
    EXPECT_EQ(recorded.launches[0].args, expectedArgs(install, {"--repair"}));
    EXPECT_EQ(recorded.launches[0].args.size(), 7u);
    // The chosen installer is run from the run folder in each case, so its content there tells
    // which source was used.
    EXPECT_EQ(talvoro::testing::readFile(run / "brixupdate-apply"), c.started);
    EXPECT_EQ(install.logs.back(), "starting " + (run / "brixupdate-apply").string() + " to repair " + kId);
  }
}

// No callback is set here, so the default start has to create a process, with the run folder as
// its working directory and the arguments passed on intact.
TEST(UpdaterLaunch, StartsTheInstallerAsARealProcess) {
  Install install;
  // Writes to a temporary name and renames it afterwards, so args.txt doesn't appear before its
  // content is complete.
  talvoro::testing::writeFile(install.root() / "bin" / "brixupdate-apply",
                              "#!/bin/sh\necho \"$@\" > \"$PWD/args.tmp\"\nmv \"$PWD/args.tmp\" \"$PWD/args.txt\"\n");
  // The script must be executable, or the started copy could not run.
  fs::permissions(install.root() / "bin" / "brixupdate-apply", fs::perms::owner_all);
  writeLaunchJournal(install, kId, JournalState::staged);
  Updater updater(install.options());
  auto const result = updater.launch(PreparedUpdate{kId, "1.0.0", "2.0.0", false});
  ASSERT_TRUE(result.ok()) << result.error().message;

  auto const written = workFolder(install) / "run" / kId / "args.txt";
  // The script runs on its own after launch returns, so this polls for up to 5 seconds, 500 waits
  // of 10 ms each.
  for (int i = 0; i < 500 && !fs::exists(written); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(written));
  auto const me = currentProcess();
  EXPECT_EQ(talvoro::testing::readFile(written), "--work " + workFolder(install).string() + " --pid " +
                                                     std::to_string(me.pid) + " --pid-started " +
                                                     std::to_string(me.started) + " --id " + kId + "\n");
}

// The blocks follow an attempt whose last field asks for an administrator. What makes it valid is
// the request file in the user workspace, and its fate depends on the failure: it stays when this
// system can't elevate, and goes when the user declines.
TEST(UpdaterLaunch, AdministratorAttempts) {
  auto const prepared = PreparedUpdate{kId, "1.0.0", "2.0.0", true};
  {
    // Without a request file the attempt counts as no longer prepared, and this is reported before
    // any start is tried.
    Install install;
    Updater updater(install.options());
    auto const result = updater.launch(prepared);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (Error{ErrorCode::invalidArgument, "update " + kId + " is no longer prepared"}));
  }
  // Only the presence of the file matters for these starts, so an empty JSON object is enough.
  auto const withRequest = [](Install& install) {
    auto const request = install.userRoot() / "requests" / (kId + ".json");
    fs::create_directories(request.parent_path());
    talvoro::testing::writeFile(request, "{}");
    return request;
  };
  {
    // This system has no elevated start.
    Install install;
    auto const request = withRequest(install);
    Updater updater(install.options());
    auto const result = updater.launch(prepared);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (Error{ErrorCode::notWritable, "updating " + (install.root() / "bin").string() +
                                                 " needs an administrator, and elevated updates are Windows only"}));
    // The request survives this failure, unlike the declined one further down.
    EXPECT_TRUE(fs::exists(request));
    // Logged before the attempt, so the line is there although the start failed.
    EXPECT_EQ(install.logs.back(),
              "asking for administrator rights to run " + (install.root() / "bin" / "brixupdate-apply").string());
  }
  {
    Install install;
    withRequest(install);
    fs::remove(install.root() / "bin" / "brixupdate-apply");
    Updater updater(install.options());
    auto const result = updater.launch(prepared);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(),
              (Error{ErrorCode::helperMissing, "the update helper " +
                                                   (install.root() / "bin" / "brixupdate-apply").string() +
                                                   " is missing"}));
  }
  {
    // Declined by the user: the request goes.
    Install install;
    auto const request = withRequest(install);
    auto options = install.options();
    options.launchElevated = [](HelperLaunch const&) -> Result<ProcessIdentity> {
      return Error{ErrorCode::elevationDeclined, "declined"};
    };
    Updater updater(options);
    EXPECT_EQ(updater.launch(prepared).error().code, ErrorCode::elevationDeclined);
    EXPECT_FALSE(fs::exists(request));
  }
  {
    // An embedding that can start it: the waiter follows as the user.
    Install install;
    auto const request = withRequest(install);
    Recorded recorded;
    auto options = recording(install, recorded);
    std::vector<HelperLaunch> admin;
    // Stands in for a successful elevated start. The identity it returns, pid 4321 started at 99,
    // must turn up in the waiter's arguments, so the elevated process has to be started first.
    options.launchElevated = [&](HelperLaunch const& launch) -> Result<ProcessIdentity> {
      admin.push_back(launch);
      return ProcessIdentity{4321, 99};
    };
    Updater updater(options);
    auto const result = updater.launch(prepared);
    ASSERT_TRUE(result.ok()) << result.error().message;
    auto const me = currentProcess();
    ASSERT_EQ(admin.size(), 1u);
    // The elevated process runs the installer straight from the installation, with the install
    // folder as its working directory; no copy in a folder the user can write to is involved.
    EXPECT_EQ(admin[0].program, install.root() / "bin" / "brixupdate-apply");
    EXPECT_EQ(admin[0].cwd, install.root());
    EXPECT_EQ(admin[0].args, (std::vector<std::string>{"--elevated", "--request", request.string(), "--pid",
                                                       std::to_string(me.pid), "--pid-started",
                                                       std::to_string(me.started)}));
    // The second process goes through the plain start. It runs a copy from the user workspace and
    // gets the same request and caller, plus the identity of the elevated process it waits for.
    ASSERT_EQ(recorded.launches.size(), 1u);
    auto const run = install.userRoot() / "run" / kId;
    EXPECT_EQ(recorded.launches[0].program, run / "brixupdate-apply");
    EXPECT_EQ(recorded.launches[0].cwd, run);
    EXPECT_EQ(recorded.launches[0].args,
              (std::vector<std::string>{"--wait-elevated", "--request", request.string(), "--pid",
                                        std::to_string(me.pid), "--pid-started", std::to_string(me.started),
                                        "--elevated-pid", "4321", "--elevated-started", "99"}));
    EXPECT_EQ(talvoro::testing::readFile(run / "brixupdate-apply"), "installer 1");
  }
}

TEST(UpdaterLaunch, ElevatedStartRefusesHere) {
  // The path needs no file behind it: the refusal comes from the system, and the folder in the
  // message is the parent of the given program.
  auto const result = startElevated("/Applications/Example/bin/brixupdate-apply", {}, "/");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), (Error{ErrorCode::notWritable, "updating /Applications/Example/bin needs an "
                                                           "administrator, and elevated updates are Windows only"}));
}

}  // namespace
}  // namespace brixupdate
