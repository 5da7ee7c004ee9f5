/*
 * Runs the elevated installer, runElevated, against a real folder tree in a temporary folder, with
 * FakeHost standing in for time and processes and FaultyFileSystem for failing calls. An
 * Installation starts as version 1.0.0 with a correctly signed 2.0.0 package on offer. A test
 * adjusts it, calls run() and judges the result by the return value, the tree, the saved journal
 * and the log lines. The new version's side is played from host.onSleep, which drops marker files
 * into the user workspace between polls.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/ElevatedApply.h"
#include "brixupdate/src/install/Workspace.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/brixupdate/package/zip_writer.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using std::chrono::milliseconds;
using testing::FakeHost;
using testing::FaultyFileSystem;
using testing::makeTree;
using testing::readTree;
using Tree = std::map<std::string, std::string>;

// The request id becomes part of the marker names and the attempt's folder, so the tests build
// those paths from it. A journal with another id belongs to another attempt.
constexpr char kId[] = "0123456789abcdef";

// Kept apart from the gtest fixture so that a loop can make several in one test. Member order
// matters: prefix is built from dir and workspace from prefix, and dir, declared first, is
// destroyed last. `log` captures this, so a copy would go on writing to the lines of the object it
// was copied from.
struct Installation {
  talvoro::testing::TempDir dir;
  std::filesystem::path prefix = dir.path() / "prefix";
  Workspace workspace = Workspace::forInstall(prefix, Layout::folder);
  SecretKey key = SecretKey::generate();
  FaultyFileSystem files;
  FakeHost host;
  std::vector<std::string> lines;
  LogFn log = [this](std::string_view line) { lines.emplace_back(line); };
  ElevatedEnvironment env;
  ElevationRequest request;
  Tree before;

  Installation() {
    InstallConfig config;
    config.app = "talvoro";
    config.version = "1.0.0";
    config.publicKeys = {key.publicKey};
    config.executable = "bin/talvoro";
    config.platforms = {"linux-x64"};
    // The package holds no user.ini, so the installed one has to survive the swap; the confirmed
    // install checks that it still reads "mine".
    config.preserve = {"user.ini"};
    makeTree(prefix, {{"bin/talvoro", "v1"}, {"Resources/brixupdate.json", toJson(config)}, {"user.ini", "mine"}});
    // Taken before any run, so comparing installed() with it shows whether a refused or undone
    // update left the tree as it was.
    before = installed();

    env.install = prefix;
    // Both checks answer success so that a run gets past them where the real ones refuse; the
    // first test puts the real ones back.
    env.checkAdminOnly = [](auto const&) -> Result<Unit> { return Unit{}; };
    env.restrictToAdmins = [](auto const&) -> Result<Unit> { return Unit{}; };

    request.id = kId;
    request.install = prefix;
    request.userWorkspace = dir.path() / "user";
    request.executable = "bin/talvoro";
    request.exitMs = milliseconds(3000);
    request.confirmMs = milliseconds(5000);
    offer(key, "2.0.0");
  }

  // Writes the package and fills the request's offer, signed with `signer`.
  void offer(SecretKey const& signer, std::string const& version) {
    // One entry replaces an installed file and another sits in a folder the install doesn't have
    // yet, so the swap has both kinds to place.
    std::string const zip = testing::makeZip({testing::file("bin/talvoro", "v2"), testing::file("lib/x", "lib"),
                                              testing::file("Resources/brixupdate.json", "{}")});
    request.package = dir.path() / "package.zip";
    talvoro::testing::writeFile(request.package, zip);
    AvailableUpdate& u = request.update;
    u.version = version;
    u.platform = "linux-x64";
    u.url = "https://example.test/p.zip";
    // Size and hash come from the bytes just written. A test that wants a mismatch has to change
    // the file after this call, as the "package grew" row does.
    u.size = zip.size();
    u.sha256 = Sha256::of(asBytes(zip));
    // The signed statement is built from the same fields the request carries. Changing the
    // version, URL, size or hash later would leave a signature over the old values, so call
    // offer() again instead.
    PackageEntry entry{u.platform, u.url, u.size, u.sha256, {}};
    u.signature = signer.sign(asBytes(packageStatement("talvoro", u.version, u.notes, entry)));
  }
  ApplyResult run(std::optional<ProcessIdentity> app = std::nullopt) {
    return runElevated(request, app, files, host, log, env);
  }
  // Leaves out .brixupdate, because the journal and logs kept there differ after a run even when
  // the program's files don't.
  Tree installed() { return readTree(prefix, {".brixupdate"}); }
  // ASSERT macros need a function returning void, so a parse failure is recorded with EXPECT and
  // an empty Journal is handed back; the caller's own checks then fail instead of crashing.
  Journal journal() {
    auto parsed = parseJournal(talvoro::testing::readFile(workspace.journal()));
    EXPECT_TRUE(parsed.ok());
    return parsed.ok() ? parsed.value() : Journal{};
  }
  // Plays the new version's side by leaving a marker named `name` plus the id. Waiting for the
  // second sleep means the run has already polled once and found nothing. The user workspace is
  // created here because the constructor doesn't make it.
  void markOnSleep(std::string const& name, std::string const& content) {
    host.onSleep = [this, name, content](std::size_t n) {
      if (n != 2) return;
      std::filesystem::create_directories(request.userWorkspace);
      talvoro::testing::writeFile(request.userWorkspace / (name + kId), content);
    };
  }
  bool logged(std::string const& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

struct ElevatedFixture : ::testing::Test, Installation {};

// An app is passed in on purpose: the refusal must come before its exit is waited for and before
// the workspace folder is created.
TEST_F(ElevatedFixture, ThePlatformsChecksRefuseBeforeAnything) {
  env.checkAdminOnly = checkAdminOnly;
  env.restrictToAdmins = restrictToAdmins;
  EXPECT_EQ(run(ProcessIdentity{4242, 0}), ApplyResult::refused);
  EXPECT_EQ(exitCodeFor(ApplyResult::refused), 5);
  // The whole log is compared, so any step that logged something after the refusal would fail the
  // test.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "elevated helper: installing " + std::string(kId) + " in " + toUtf8(prefix),
                       "refusing to run elevated: elevated updates are Windows only; " + toUtf8(prefix) +
                           " needs an administrator"}));
  EXPECT_FALSE(std::filesystem::exists(workspace.folder));
  EXPECT_TRUE(host.waits.empty());
  EXPECT_TRUE(host.launches.empty());
}

TEST_F(ElevatedFixture, ConfirmedInstallKeepsTheNewVersion) {
  markOnSleep("confirmed-", "");
  EXPECT_EQ(run(), ApplyResult::updated);
  auto const now = installed();
  EXPECT_EQ(now.at("bin/talvoro"), "v2");
  EXPECT_EQ(now.at("lib/x"), "lib");
  EXPECT_EQ(now.at("user.ini"), "mine");
  auto const j = journal();
  EXPECT_EQ(j.state, JournalState::confirmed);
  // Reason and detail stay empty on success; they are filled in when an update is rolled back.
  EXPECT_EQ(j.outcome, (JournalOutcome{"updated", "", ""}));
  EXPECT_EQ(j.from, "1.0.0");
  EXPECT_EQ(j.to, "2.0.0");
  EXPECT_EQ(j.package, toHex(ByteView(request.update.sha256.data(), 32)));
  EXPECT_FALSE(std::filesystem::exists(workspace.attempt(kId))) << "the attempt is retired to the trash";
  EXPECT_FALSE(std::filesystem::exists(workspace.folder / "elevated" / kId));
  EXPECT_TRUE(host.launches.empty()) << "the elevated side starts no program";
  EXPECT_TRUE(logged("the new version confirmed the update"));
}

// Both markers are written within one sleep, so no poll can fall between them and the next one
// sees both. Acting on the exit note first would roll back a version that had confirmed.
TEST_F(ElevatedFixture, ConfirmationWinsOverAnExitNote) {
  host.onSleep = [this](std::size_t n) {
    if (n != 1) return;
    std::filesystem::create_directories(request.userWorkspace);
    talvoro::testing::writeFile(request.userWorkspace / ("exited-" + std::string(kId)), "3");
    talvoro::testing::writeFile(request.userWorkspace / ("confirmed-" + std::string(kId)), "");
  };
  EXPECT_EQ(run(), ApplyResult::updated);
  EXPECT_EQ(installed().at("bin/talvoro"), "v2");
}

TEST_F(ElevatedFixture, AnEarlyExitRollsBackWithTheNotedCode) {
  struct Row {
    char const* note;
    char const* code;
  };
  // The note is read as a leading number: "12abc" gives 12, while "", "abc" and "-" have no digits
  // to give. 123456789012 is above 2147483647, the 32-bit maximum, and so is reported as unknown
  // rather than cut down to a wrong code.
  for (auto const& row : {Row{"137", "137"}, Row{"-1", "-1"}, Row{"12abc", "12"}, Row{"", "unknown"},
                          Row{"abc", "unknown"}, Row{"-", "unknown"}, Row{"123456789012", "unknown"}}) {
    SCOPED_TRACE(row.note);
    Installation f;  // a fresh install for each row
    f.markOnSleep("exited-", row.note);
    EXPECT_EQ(f.run(), ApplyResult::rolledBack);
    EXPECT_EQ(f.installed(), f.before);
    EXPECT_EQ(f.journal().outcome,
              (JournalOutcome{"rolled-back", "exited",
                              std::string("the new version exited with code ") + row.code + " before it finished starting"}));
    EXPECT_TRUE(f.host.launches.empty());
  }
}

// Silence is not a failure: the journal stays at swapped, so a slow start can still confirm later.
// The 50 sleeps fill the 5000 ms of confirmMs at 100 ms each.
TEST_F(ElevatedFixture, NoWordEndsUnconfirmed) {
  EXPECT_EQ(run(), ApplyResult::unconfirmed);
  EXPECT_EQ(journal().state, JournalState::swapped);
  EXPECT_EQ(host.sleeps.size(), 50u);
  EXPECT_TRUE(logged("no word from the new version yet; its startup() will confirm when it gets there"));
}

// A rejected update reports rolledBack although nothing was moved, so the move counter and the
// journal's empty move list are what tell it from a real roll-back.
TEST_F(ElevatedFixture, RefusedUpdatesMoveNothing) {
  struct Row {
    char const* name;
    std::function<void(Installation&)> arrange;
    std::string detail;
  };
  SecretKey const stranger = SecretKey::generate();
  // A row spoils one thing in an otherwise valid offer, and the exact detail text proves that the
  // intended check stopped it. The stranger's offer, for instance, is properly signed, just not
  // with a key in publicKeys.
  std::vector<Row> const rows = {
      {"same version", [](Installation& f) { f.offer(f.key, "1.0.0"); },
       "version 1.0.0 is not newer than the installed 1.0.0"},
      {"version that doesn't parse", [](Installation& f) { f.offer(f.key, "two"); },
       "version two is not newer than the installed 1.0.0"},
      {"untrusted key", [&stranger](Installation& f) { f.offer(stranger, "2.0.0"); },
       "the update's signature doesn't verify with any trusted key"},
      {"package grew", [](Installation& f) {
         talvoro::testing::writeFile(f.request.package,
                                     talvoro::testing::readFile(f.request.package) + std::string(300000, 'x'));
       },
       "the package couldn't be copied for verification: the package is larger than its signed size"},
      {"too large", [](Installation& f) { f.env.maxPackageBytes = 10; }, "the package is larger than the limit"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.name);
    Installation f;
    row.arrange(f);
    EXPECT_EQ(f.run(), ApplyResult::rolledBack);
    EXPECT_EQ(f.installed(), f.before);
    EXPECT_EQ(f.files.moves, 0);
    auto const j = f.journal();
    EXPECT_EQ(j.state, JournalState::rolledBack);
    EXPECT_EQ(j.outcome, (JournalOutcome{"rolled-back", "rejected", row.detail}));
    EXPECT_TRUE(j.moves.empty());
    EXPECT_FALSE(std::filesystem::exists(f.workspace.folder / "elevated" / kId));
    EXPECT_FALSE(std::filesystem::exists(f.workspace.attempt(kId)));
  }
}

// With no journal there is nothing to repair, and the run must find that out without reading the
// install description. The same install without the repair flag is refused, as the next test
// shows.
TEST_F(ElevatedFixture, RepairNeedsNoInstallDescription) {
  std::filesystem::remove(prefix / "Resources" / "brixupdate.json");
  request.repair = true;
  EXPECT_EQ(run(), ApplyResult::nothingToDo);
}

TEST_F(ElevatedFixture, MissingInstallDescriptionIsRefused) {
  std::filesystem::remove(prefix / "Resources" / "brixupdate.json");
  EXPECT_EQ(run(), ApplyResult::refused);
  EXPECT_TRUE(lines.back().starts_with("refusing to run elevated: no brixupdate.json in the install folder (")) << lines.back();
}

// The journal carries this request's own id and is already confirmed, so running the request a
// second time must not install again.
TEST_F(ElevatedFixture, ARequestAlreadyHandledIsNothingToDo) {
  Journal old;
  old.id = kId;
  old.state = JournalState::confirmed;
  std::filesystem::create_directories(workspace.folder);
  talvoro::testing::writeFile(workspace.journal(), toJson(old));
  EXPECT_EQ(run(), ApplyResult::nothingToDo);
  EXPECT_TRUE(logged("this request was already handled"));
}

// A swapped journal from another id is closed as confirmed and archived in the logs before the new
// attempt takes over the journal file. The old attempt's leftover stage has to go too.
TEST_F(ElevatedFixture, APreviousSwappedAttemptIsSettledFirst) {
  Journal old;
  old.id = "fedcba9876543210";
  old.state = JournalState::swapped;
  std::filesystem::create_directories(workspace.folder);
  talvoro::testing::writeFile(workspace.journal(), toJson(old));
  makeTree(workspace.stage(old.id), {{"leftover", "x"}});
  markOnSleep("confirmed-", "");
  EXPECT_EQ(run(), ApplyResult::updated);
  EXPECT_FALSE(std::filesystem::exists(workspace.attempt(old.id)));
  for (auto const& entry : std::filesystem::directory_iterator(workspace.trash()))
    EXPECT_FALSE(entry.path().filename().string().ends_with("-fedcba9876543210")) << "the trash was emptied";
  // Without this flag the loop would pass when no archived journal exists at all.
  bool archived = false;
  for (auto const& entry : std::filesystem::directory_iterator(workspace.logs())) {
    auto const name = entry.path().filename().string();
    if (!name.ends_with("-fedcba9876543210-journal.json")) continue;
    archived = true;
    auto parsed = parseJournal(talvoro::testing::readFile(entry.path()));
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().state, JournalState::confirmed);
    EXPECT_EQ(parsed.value().outcome, (JournalOutcome{"updated", "", ""}));
  }
  EXPECT_TRUE(archived);
}

// The requested exit wait is held between one second and ten minutes: 0 becomes 1000 ms and
// 3600000 becomes 600000. The hook answers that the app is still running, which ends the run after
// that single wait.
TEST_F(ElevatedFixture, WaitsAreClamped) {
  for (auto const& [asked, waited] : {std::pair{0, 1000}, std::pair{3600000, 600000}}) {
    Installation f;
    f.request.exitMs = milliseconds(asked);
    f.host.onWait = [](auto const&, auto) { return false; };
    EXPECT_EQ(f.run(ProcessIdentity{4242, 0}), ApplyResult::appStillRunning);
    ASSERT_EQ(f.host.waits.size(), 1u);
    EXPECT_EQ(f.host.waits[0].second, milliseconds(waited));
    EXPECT_EQ(f.lines.back(), "the app (process 4242) didn't exit");
  }
}

TEST_F(ElevatedFixture, AWorkspaceThatIsAFileIsRefused) {
  talvoro::testing::writeFile(workspace.folder, "not a folder");
  EXPECT_EQ(run(), ApplyResult::refused);
  EXPECT_EQ(lines.back(), "refusing to run elevated: " + toUtf8(workspace.folder) + " is a link or a file");
}

// The package's new lib folder is moved as a whole, so failing that one source path interrupts the
// swap. Other moves pass through, including those that put the old files back.
TEST_F(ElevatedFixture, AMoveThatFailsIsUndone) {
  files.onMove = [this](auto const& from, auto const&) -> std::optional<Error> {
    if (from == workspace.stage(kId) / "lib") return Error{ErrorCode::inUse, "busy"};
    return std::nullopt;
  };
  EXPECT_EQ(run(), ApplyResult::rolledBack);
  EXPECT_EQ(installed(), before);
  // The outcome is optional, so it must be known to exist before the next line reads through it.
  ASSERT_TRUE(journal().outcome);
  EXPECT_EQ(journal().outcome->reason, "in-use");
  EXPECT_TRUE(host.launches.empty());
}

// The swap step is shared with the plain installer; here a failure before
// anything moved is a refusal, not a roll-back of moves never made.
TEST_F(ElevatedFixture, AJournalThatCannotRecordThePlanRefusesTheUpdate) {
  // The second save has to succeed, since it records the refusal that journal() reads back below.
  // The full disk shows up there under the reason "io".
  files.onWrite = [this](auto const& path) -> std::optional<Error> {
    if (path != workspace.journal()) return std::nullopt;
    files.onWrite = nullptr;  // only the first save fails
    return Error{ErrorCode::diskFull, "disk full"};
  };
  EXPECT_EQ(run(), ApplyResult::rolledBack);
  EXPECT_EQ(installed(), before);
  EXPECT_EQ(files.moves, 0);
  auto const j = journal();
  EXPECT_EQ(j.state, JournalState::rolledBack);
  EXPECT_EQ(j.outcome, (JournalOutcome{"rolled-back", "io", "disk full"}));
  EXPECT_TRUE(j.moves.empty());
  EXPECT_TRUE(logged("refusing the update (io): disk full"));
  EXPECT_TRUE(host.launches.empty());
}

}  // namespace
}  // namespace brixupdate
