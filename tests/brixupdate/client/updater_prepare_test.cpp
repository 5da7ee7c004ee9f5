/*
 * Runs Updater::prepare against throwaway installs and checks what it leaves on disk: an unpacked
 * tree in a stage folder named after the attempt, a journal.json describing it, and a lock that is
 * free again. Tests build a zip, wrap it in a DownloadedUpdate whose offer matches the bytes,
 * prepare it and read the workspace back. Two of them pass the prepared result on to launch with a
 * recording launcher. Hooks reached through updater.state() replace the free-space query and
 * shorten the lock wait.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/install/FileLock.h"
#include "tests/brixupdate/client/updater_fixture.h"
#include "tests/brixupdate/package/zip_writer.h"

namespace brixupdate {
namespace {

using namespace brixupdate::testing;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds for folder installs, whose workspace sits inside the root. The bundle test can't use this,
// because its workspace lies beside the bundle.
fs::path work(Install const& install) { return install.root() / ".brixupdate"; }

// A package file outside the workspace, as if downloaded.
DownloadedUpdate downloaded(Install const& install, std::string const& zip = packageZip()) {
  auto const file = install.dir.path() / "package.zip";
  talvoro::testing::writeFile(file, zip);
  return DownloadedUpdate{offerFor(zip), file};
}

// A missing folder gives an empty list, so a check for no entries passes both when staging never
// began and when it was cleaned up afterwards.
std::vector<std::string> entriesOf(fs::path const& folder) {
  std::vector<std::string> names;
  if (!fs::exists(folder)) return names;
  for (auto const& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  return names;
}

// Plants the journal of an earlier attempt, aimed at 1.5.0 and not at the 2.0.0 of the default
// package. It creates the workspace itself because no prepare has run yet.
void writeJournal(Install const& install, std::string const& id, JournalState state) {
  Journal j;
  j.id = id;
  j.app = "talvoro";
  j.from = "1.0.0";
  j.to = "1.5.0";
  j.state = state;
  j.executable = "bin/talvoro";
  fs::create_directories(work(install));
  talvoro::testing::writeFile(work(install) / "journal.json", toJson(j));
}

TEST(UpdaterPrepare, StagesThePackageAndWritesTheJournal) {
  Install install;
  auto options = install.options();
  // The first path has a redundant dot segment; the journal is expected to hold it normalised, as
  // data/notes.
  options.preserve = {"data/./notes", "user"};
  options.relaunchArgs = {"--from-update"};
  options.exitMs = 1500ms;
  options.retryAttempts = 3;
  Updater updater(options);
  auto const package = downloaded(install);
  std::vector<Progress::Stage> stages;
  auto const result = updater.prepare(package, [&](Progress const& p) { stages.push_back(p.stage); }, {});
  ASSERT_TRUE(result.ok()) << result.error().message;
  auto const& prepared = result.value();
  EXPECT_EQ(prepared.id.size(), 16u);
  EXPECT_EQ(prepared.from, "1.0.0");
  EXPECT_EQ(prepared.to, "2.0.0");
  EXPECT_FALSE(prepared.elevated);

  auto const staged = work(install) / "stage" / prepared.id / "new";
  EXPECT_EQ(talvoro::testing::readFile(staged / "bin" / "talvoro"), "version 2.0.0");
  EXPECT_EQ(talvoro::testing::readFile(staged / "Resources" / "notes.txt"), "what changed");
  EXPECT_EQ(talvoro::testing::readFile(package.file), packageZip());

  auto const journal = parseJournal(talvoro::testing::readFile(work(install) / "journal.json"));
  ASSERT_TRUE(journal.ok()) << journal.error().message;
  auto const& j = journal.value();
  EXPECT_EQ(j.id, prepared.id);
  EXPECT_EQ(j.app, "talvoro");
  EXPECT_EQ(j.from, "1.0.0");
  EXPECT_EQ(j.to, "2.0.0");
  EXPECT_EQ(j.state, JournalState::staged);
  EXPECT_EQ(j.layout, Layout::folder);
  EXPECT_EQ(j.executable, "bin/talvoro");
  EXPECT_EQ(j.package, toHex(ByteView(package.update.sha256.data(), 32)));
  EXPECT_EQ(j.preserve, (std::vector<std::string>{"data/notes", "user"}));
  EXPECT_EQ(j.relaunchArgs, std::vector<std::string>{"--from-update"});
  EXPECT_EQ(j.relaunchCwd, fs::current_path().string());
  EXPECT_EQ(j.exitMs, 1500ms);
  // This test doesn't set the 60000 ms, nor the 50 ms and 1000 ms in the retry policy below; the
  // 1500 ms and the 3 attempts are its own.
  EXPECT_EQ(j.confirmMs, 60000ms);
  EXPECT_EQ(j.retry, (RetryPolicy{3, 50ms, 1000ms}));
  EXPECT_TRUE(j.moves.empty());
  EXPECT_FALSE(j.outcome.has_value());
  EXPECT_FALSE(j.reported);
  EXPECT_TRUE(j.lastError.empty());

  EXPECT_EQ(install.logs.back(), "staged 2.0.0 as attempt " + prepared.id);
  ASSERT_FALSE(stages.empty());
  EXPECT_EQ(stages.front(), Progress::Stage::verify);
  EXPECT_EQ(stages.back(), Progress::Stage::extract);
  // With a zero timeout acquire can't wait for a holder, so success shows that prepare has let go
  // of the lock. The result is a temporary, gone at the end of this statement, before the next
  // prepare needs the lock.
  EXPECT_TRUE(FileLock::acquire(work(install) / "lock", 0ms).ok());

  // Launching it hands the attempt to the installer.
  std::vector<HelperLaunch> launches;
  auto launchOptions = install.options();
  launchOptions.launchPlain = [&](HelperLaunch const& launch) -> Result<Unit> {
    launches.push_back(launch);
    return Unit{};
  };
  // A separate Updater that has prepared nothing, so launch has to find the attempt through the
  // prepared value and the files in the workspace.
  Updater launcher(launchOptions);
  ASSERT_TRUE(launcher.launch(prepared).ok());
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].args.back(), prepared.id);

  // A second prepare makes a new attempt, which the first no longer matches.
  auto const again = updater.prepare(package, {}, {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  EXPECT_NE(again.value().id, prepared.id);
  EXPECT_EQ(parseJournal(talvoro::testing::readFile(work(install) / "journal.json")).value().id, again.value().id);
  // The journal now names the second id, so launching the first is refused instead of starting the
  // newer attempt in its place.
  EXPECT_EQ(launcher.launch(prepared).error(),
            (Error{ErrorCode::invalidArgument, "update " + prepared.id + " is no longer staged"}));
}

// Which journals a new prepare may replace. Staged, confirmed and rolled back mean that no swap is
// in progress, and a damaged file can't be resumed, so these give way. Swapping, swapped and
// rolling back mean that the installed files may be between two versions, and replacing that
// journal would lose the record needed to finish or undo the change.
TEST(UpdaterPrepare, AnEarlierJournal) {
  struct Case {
    char const* name;
    std::function<void(Install const&)> setUp;
    char const* busy;  // empty: staged
  } const cases[] = {
      {"staged", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::staged); }, ""},
      {"confirmed", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::confirmed); }, ""},
      {"rolled back", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::rolledBack); }, ""},
      {"damaged",
       [](Install const& i) {
         fs::create_directories(work(i));
         talvoro::testing::writeFile(work(i) / "journal.json", "{not json");
       },
       ""},
      {"swapping", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::swapping); },
       "a previous update hasn't finished; restart the app to complete it"},
      {"swapped", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::swapped); },
       "a previous update hasn't finished; restart the app to complete it"},
      {"rolling back", [](Install const& i) { writeJournal(i, "1111111111111111", JournalState::rollingBack); },
       "a previous update hasn't finished; restart the app to complete it"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    c.setUp(install);
    Updater updater(install.options());
    auto const result = updater.prepare(downloaded(install), {}, {});
    if (*c.busy == '\0') {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_NE(result.value().id, "1111111111111111");
      EXPECT_EQ(parseJournal(talvoro::testing::readFile(work(install) / "journal.json")).value().id,
                result.value().id);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), (Error{ErrorCode::busy, c.busy}));
      // A refusal must add no attempt, and the old journal must keep its id so that the
      // interrupted update can still be completed.
      EXPECT_TRUE(entriesOf(work(install) / "stage").empty());
      EXPECT_EQ(parseJournal(talvoro::testing::readFile(work(install) / "journal.json")).value().id,
                "1111111111111111");
    }
  }
}

// A package that can't be staged, or a stop part way, must end with an empty stage folder and no
// journal. A journal left here would present a failed attempt as one ready to launch.
TEST(UpdaterPrepare, FailuresLeaveNoAttemptBehind) {
  struct Case {
    char const* name;
    std::string zip;
    std::function<void(Updater&, std::stop_source&)> setUp;
    ErrorCode code;
    char const* message;  // null: not compared
  };
  auto const none = [](Updater&, std::stop_source&) {};
  Case const cases[] = {
      {"no executable", makeZip({file("bin/other", "x"), file("Resources/notes.txt", "y")}), none,
       ErrorCode::notFound, "the update has no bin/talvoro"},
      {"unsafe entry", makeZip({file("bin/talvoro", "x"), file("../escape", "y")}), none,
       ErrorCode::unsafePackage, nullptr},
      {"stopped while unpacking", packageZip(),
       [](Updater&, std::stop_source& source) { source.request_stop(); }, ErrorCode::cancelled, nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    Updater updater(install.options());
    std::stop_source source;
    // The cancelled case is recognised by its expected code. Its stop is requested when the
    // extract stage is reported, so prepare is already at work and has to notice the request while
    // it runs.
    bool const stopDuringExtract = c.code == ErrorCode::cancelled;
    auto const result = updater.prepare(
        downloaded(install, c.zip),
        [&](Progress const& p) {
          if (stopDuringExtract && p.stage == Progress::Stage::extract) source.request_stop();
        },
        source.get_token());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, c.code) << result.error().message;
    if (c.message) {
      EXPECT_EQ(result.error().message, c.message);
    }
    EXPECT_TRUE(entriesOf(work(install) / "stage").empty());
    EXPECT_FALSE(fs::exists(work(install) / "journal.json"));
  }
}

// Installed under a prefix that other programs share, an update would carry
// their files away: it is refused before anything is staged.
TEST(UpdaterPrepare, RefusesAnInstallFolderThatIsNotItsOwn) {
  Install install;
  fs::create_directories(install.root() / "share" / "other-program");
  talvoro::testing::writeFile(install.root() / "share" / "other-program" / "data", "theirs");
  talvoro::testing::writeFile(install.root() / "notes.txt", "theirs too");
  Updater updater(install.options());
  auto const result = updater.prepare(downloaded(install, packageZip()), {}, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, ErrorCode::notWritable);
  // The message names the top-level entries, sorted: share was created first but comes after
  // notes.txt, and what lies inside share isn't listed.
  EXPECT_EQ(result.error().message,
            "the install folder holds entries that don't belong to this app (notes.txt, share); it updates itself "
            "only in a folder of its own");
  EXPECT_TRUE(entriesOf(work(install) / "stage").empty());
  EXPECT_FALSE(fs::exists(work(install) / "journal.json"));
  EXPECT_EQ(talvoro::testing::readFile(install.root() / "share" / "other-program" / "data"), "theirs");
}

TEST(UpdaterPrepare, NeedsRoomForTheUnpackedTree) {
  std::uint64_t const margin = 67108864;
  auto const zip = packageZip();
  // The three packaged texts have 13, 15 and 12 bytes, 40 in total. With the margin of 64 MiB the
  // threshold is 67108904: exactly that much is enough, and 67108903 is one byte short.
  std::uint64_t const expanded = std::string("version 2.0.0").size() + std::string("installer 2.0.0").size() +
                                 std::string("what changed").size();
  for (auto const& [available, fits] : {std::pair{expanded + margin, true}, std::pair{expanded + margin - 1, false},
                                        std::pair{std::uint64_t{10}, false}}) {
    SCOPED_TRACE(available);
    Install install;
    Updater updater(install.options());
    std::vector<fs::path> asked;
    // Replaces the system query, so the result doesn't depend on the disk the test runs on, and
    // records which folder was asked about.
    updater.state().availableSpace = [&](fs::path const& folder) -> std::optional<std::uint64_t> {
      asked.push_back(folder);
      return available;
    };
    auto const result = updater.prepare(downloaded(install, zip), {}, {});
    // One query, for the workspace itself: the tree is unpacked there, and another folder could be
    // on a different volume.
    EXPECT_EQ(asked, std::vector<fs::path>{work(install)});
    if (fits) {
      EXPECT_TRUE(result.ok()) << result.error().message;
    } else {
      ASSERT_FALSE(result.ok());
      // The 40 bytes come out as 0 MB, so the message gives the unpacked size without the margin.
      EXPECT_EQ(result.error(),
                (Error{ErrorCode::diskFull, "not enough free space to unpack the update (0 MB needed)"}));
      EXPECT_TRUE(entriesOf(work(install) / "stage").empty());
    }
  }
  // When the system can't tell, the check is skipped.
  Install install;
  Updater updater(install.options());
  updater.state().availableSpace = [](fs::path const&) -> std::optional<std::uint64_t> { return std::nullopt; };
  EXPECT_TRUE(updater.prepare(downloaded(install, zip), {}, {}).ok());
}

TEST(UpdaterPrepare, RefusesWhatItMustNotStage) {
  {
    // Another prepare holds the workspace.
    Install install;
    fs::create_directories(work(install));
    // The result lives to the end of this block, so the lock stays taken during the prepare below.
    auto held = FileLock::acquire(work(install) / "lock", 0ms);
    ASSERT_TRUE(held.ok());
    Updater updater(install.options());
    updater.state().lockTimeout = 100ms;
    auto const result = updater.prepare(downloaded(install), {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ErrorCode::busy);
  }
  {
    Install install;
    Updater updater(install.options());
    // File and digest still agree here. What gets refused is the offered version, which equals the
    // running one: equal doesn't count as newer.
    auto package = downloaded(install);
    package.update = offerFor(packageZip(), "1.0.0");
    auto const result = updater.prepare(package, {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (Error{ErrorCode::invalidArgument, "version 1.0.0 is not newer than the running 1.0.0"}));
    // The version is checked before the workspace is created, so this refusal leaves no folder at
    // all.
    EXPECT_FALSE(fs::exists(work(install)));
  }
  {
    // The file on disk is not the signed package.
    Install install;
    Updater updater(install.options());
    auto package = downloaded(install);
    talvoro::testing::writeFile(package.file, packageZip("3.0.0"));
    auto const result = updater.prepare(package, {}, {});
    ASSERT_FALSE(result.ok());
    // A substitute of another length is caught by its size, one of equal length by its digest.
    // Accepting either keeps the test independent of how long the two zips are.
    EXPECT_TRUE(result.error().code == ErrorCode::sizeMismatch || result.error().code == ErrorCode::hashMismatch);
    EXPECT_TRUE(entriesOf(work(install) / "stage").empty());
  }
}

// Where an administrator is needed, brixupdate.json must describe the same app, version and
// executable as the running options. The message tells what differs, under the one code
// notWritable.
TEST(UpdaterPrepare, InstallDescriptionOfTheAdministratorPath) {
  struct Case {
    char const* name;
    std::string text;  // empty: no file
    std::string message;
  };
  Install install;
  auto const description = [](std::string const& app, std::string const& version, std::string const& executable) {
    InstallConfig config;
    config.app = app;
    config.version = version;
    config.executable = executable;
    config.publicKeys = {testKey().publicKey};
    config.platforms = {"linux-x64"};
    return toJson(config);
  };
  // In the matching case the file says 1.0 while the app runs 1.0.0, and it is accepted: versions
  // are compared by value, not as text. 1.0.1 is a real difference.
  Case const cases[] = {
      {"matching", description("talvoro", "1.0", "bin/talvoro"), ""},
      {"missing", "",
       install.root().string() + " needs an administrator to change, and it has no brixupdate.json, which elevated "
                                 "updates need"},
      {"another app", description("other", "1.0.0", "bin/talvoro"),
       "brixupdate.json describes other 1.0.0, not talvoro 1.0.0"},
      {"another version", description("talvoro", "1.0.1", "bin/talvoro"),
       "brixupdate.json describes talvoro 1.0.1, not talvoro 1.0.0"},
      {"another executable", description("talvoro", "1.0.0", "bin/other"),
       "brixupdate.json names the executable bin/other, not bin/talvoro"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one install, so the previous file is removed first. Removing a file that
    // isn't there is no error, which covers the round after the missing case.
    fs::remove(install.root() / "brixupdate.json");
    if (!c.text.empty()) talvoro::testing::writeFile(install.root() / "brixupdate.json", c.text);
    Updater updater(install.options());
    auto const config = updater.state().installConfig();
    if (c.message.empty()) {
      EXPECT_TRUE(config.ok()) << config.error().message;
    } else {
      ASSERT_FALSE(config.ok());
      EXPECT_EQ(config.error(), (Error{ErrorCode::notWritable, c.message}));
    }
  }
}

}  // namespace
}  // namespace brixupdate

namespace brixupdate {
namespace {

// The top folder in the zip is Renamed.app, but it has to be staged as Example.app, the name it is
// installed under, so that it can take the place of the old bundle.
TEST(UpdaterPrepare, BundleIsStagedUnderTheInstalledName) {
  using namespace brixupdate::testing;
  Install install;
  auto const bundle = install.dir.path() / "Example.app";
  fs::create_directories(bundle / "Contents" / "MacOS");
  talvoro::testing::writeFile(bundle / "Contents" / "MacOS" / "Example", "old");
  talvoro::testing::writeFile(bundle / "Contents" / "MacOS" / "brixupdate-apply", "installer 1");
  auto options = install.options();
  options.layout = Layout::bundle;
  options.installDir = bundle;
  options.executable = "Contents/MacOS/Example";
  std::vector<HelperLaunch> launches;
  options.launchPlain = [&](HelperLaunch const& launch) -> Result<Unit> {
    launches.push_back(launch);
    return Unit{};
  };
  Updater updater(options);
  // 0100755 is a regular file with mode rwxr-xr-x. The zip has to be built before the next local
  // is declared, because that one is named file and hides the helper of the same name.
  auto const zip = makeZip({folder("Renamed.app/"), file("Renamed.app/Contents/MacOS/Example", "new", 0100755),
                            file("Renamed.app/Contents/MacOS/brixupdate-apply", "installer 2", 0100755)});
  auto const file = install.dir.path() / "package.zip";
  talvoro::testing::writeFile(file, zip);
  auto const prepared = updater.prepare(DownloadedUpdate{offerFor(zip), file}, {}, {});
  ASSERT_TRUE(prepared.ok()) << prepared.error().message;

  auto const workspace = install.dir.path() / ".Example.app.brixupdate";
  auto const staged = workspace / "stage" / prepared.value().id / "new";
  EXPECT_EQ(talvoro::testing::readFile(staged / "Example.app" / "Contents" / "MacOS" / "Example"), "new");
  EXPECT_FALSE(fs::exists(staged / "Renamed.app"));
  auto const journal = parseJournal(talvoro::testing::readFile(workspace / "journal.json"));
  ASSERT_TRUE(journal.ok());
  // The option gave this path relative to the bundle; the journal puts the bundle's name in front,
  // which makes it relative to the staged folder.
  EXPECT_EQ(journal.value().executable, "Example.app/Contents/MacOS/Example");
  EXPECT_EQ(journal.value().layout, Layout::bundle);

  ASSERT_TRUE(updater.launch(prepared.value()).ok());
  ASSERT_EQ(launches.size(), 1u);
  auto const run = workspace / "run" / prepared.value().id;
  EXPECT_EQ(launches[0].program, run / "brixupdate-apply");
  EXPECT_EQ(launches[0].args[1], workspace.string());
  // The copy comes from the installed bundle, which holds installer 1, not from the staged one
  // with installer 2, so the update is applied by the program already installed.
  EXPECT_EQ(talvoro::testing::readFile(run / "brixupdate-apply"), "installer 1");
}

}  // namespace
}  // namespace brixupdate
