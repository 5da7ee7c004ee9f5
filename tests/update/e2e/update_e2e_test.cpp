// The whole self-update, for real: version 1 of a stand-in program is
// installed into a temporary prefix with the real installer; version 2 is a
// signed zip of the same tree served over HTTPS by the local update host.
// Version 1 checks, downloads, stages and launches; the installer swaps,
// relaunches and waits for the new version to confirm, or rolls back.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Workspace.h"
#include "brixupdate/src/platform/Process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"
#include "tests/update/package_builder.h"
#include "tools/localservice/test_certificates.h"
#include "tools/localservice/update_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;
using talvoro::testing::writeFile;

// This name goes into both the installed description and the served manifest, so the two speak of
// the same program.
std::string const kApp = "talvoro-desktop";
std::string const kPackagePath = "/packages/talvoro-2.0.0-linux-x64.zip";

using File = talvoro::testing::TreeFile;
using talvoro::testing::Tree;
using talvoro::testing::waitUntil;

// Holds one test's whole world: an install folder, a signing key and an HTTPS update host. A test
// installs version 1 with install, serves version 2 with publish and starts the program with
// runApp. The programs then run on their own, so the tests learn what happened from files: the
// report, the installer's exit file, the journal and the logs.
class UpdateEndToEnd : public ::testing::Test {
 protected:
  // Must stay the first member. Members are built in the order they are declared, and the paths
  // and certificates below are made from this folder; it is also destroyed last, after the server
  // has gone.
  TempDir root;
  fs::path const prefix = root / "Talvoro";
  fs::path const reportFile = root / "report.txt";
  fs::path const installerDir = root / "installer";
  talvoro::localservice::TestCertificates const tls = talvoro::localservice::makeTestCertificates(root / "tls");
  // Port 0 lets the system choose a free port, so addresses have to be asked of the running server
  // and can't be written down beforehand.
  talvoro::localservice::UpdateServer server{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};
  // A new key pair for each test. The public half reaches the program through its description and
  // the environment, while publish signs with the whole key.
  brixupdate::SecretKey const key = brixupdate::SecretKey::generate();
  std::string const publicKey = brixupdate::toBase64(key.publicKey);
  // Both versions carry these same program bytes. What tells them apart is in the other files of
  // the tree, above all the version and behaviour in Resources/e2e.json.
  std::string const appBinary = readFile(TALVORO_E2E_APP);
  std::string const installerBinary = readFile(TALVORO_E2E_INSTALLER);
  // Not const, because a test may shorten it. environment() reads it at each run, so a change
  // counts only for programs started afterwards.
  std::string confirmMs = "20000";

  void SetUp() override { fs::create_directories(installerDir); }

  fs::path workspace() const { return prefix / ".brixupdate"; }

  // Builds the files of one version in memory. The same tree serves as what gets installed, what
  // gets zipped and what the folder is compared with at the end, so a changed file here needs no
  // second list of expectations.
  Tree tree(std::string const& version, std::string const& behaviour) const {
    nlohmann::json description{{"brixupdate_install", 1}, {"app", kApp},           {"version", version},
                               {"publicKeys", {publicKey}}, {"executable", "bin/talvoro"}, {"platforms", {"linux-x64"}}};
    Tree t{
        {"bin/talvoro", {appBinary, 0755}},
        {"bin/brixupdate-apply", {installerBinary, 0755}},
        {"Resources/brixupdate.json", {description.dump(2) + "\n"}},
        {"Resources/e2e.json", {nlohmann::json{{"version", version}, {"behaviour", behaviour}}.dump()}},
        {"Resources/sounds.pak", {"sounds of " + version}},
        {"README.txt", {"Talvoro " + version + "\n"}},
    };
    // One file exists only in version 1 and one only in version 2. An update that merely copied
    // new files over old ones would leave only-in-1.txt behind and fail the comparison of whole
    // trees.
    if (version == "1.0.0") t["Resources/only-in-1.txt"] = {"going away"};
    if (version == "2.0.0") t["share/only-in-2.txt"] = {"arriving"};
    return t;
  }

  // The user's own file in the install folder, which every update keeps.
  static Tree withUserFile(Tree t) {
    // The published package is made from the tree without this file, so finding it after a swap
    // proves it was carried over and not unpacked again.
    t["user.ini"] = {"volume=7\n"};
    return t;
  }

  // Writes the files straight into the prefix and removes nothing that is already there. The mode
  // is set after each write because installed() compares permission bits as well as bytes.
  void install(Tree const& t) const {
    for (auto const& [path, file] : withUserFile(t)) {
      fs::create_directories((prefix / path).parent_path());
      writeFile(prefix / path, file.bytes);
      fs::permissions(prefix / path, static_cast<fs::perms>(file.mode));
    }
  }

  // Everything installed, the workspace left out.
  Tree installed() const {
    Tree t;
    // Only regular files are recorded, so an empty folder left by an update doesn't make two trees
    // differ.
    for (auto it = fs::recursive_directory_iterator(prefix); it != fs::recursive_directory_iterator(); ++it) {
      auto const relative = fs::relative(it->path(), prefix).generic_string();
      if (relative == ".brixupdate") {
        // Without this the walk would go down into the workspace, and its journal and logs would
        // count as installed files.
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      struct stat st {};
      ::stat(it->path().c_str(), &st);
      // The mask keeps the permission bits and drops the file type: a regular file's 0100755
      // becomes 0755, which is how tree() writes modes.
      t[relative] = File{readFile(it->path()), static_cast<mode_t>(st.st_mode & 0777)};
    }
    return t;
  }

  // Serves version 2 as a signed package with its manifest.
  void publish(Tree const& t) {
    // The same bytes are signed and served. Zipping a second time for the server could give a
    // package that no longer fits its signed entry.
    std::string const zip = talvoro::testing::zipOf(t, root / "package.zip");
    std::string const notes = "Faster and kinder.";
    auto const entry =
        talvoro::testing::signedEntry(key, kApp, "2.0.0", notes, "linux-x64", server.url() + kPackagePath, zip);
    server.publish(kPackagePath, zip, "application/zip");
    server.publishManifest(brixupdate::toJson(brixupdate::Manifest{kApp, "2.0.0", notes, {entry}}));
  }

  std::vector<std::pair<std::string, std::string>> environment() const {
    // This is how the fixture's paths, key and addresses reach the programs, which have no other
    // link to the test.
    return {{"TALVORO_E2E_REPORT", reportFile.string()},
            {"TALVORO_E2E_MANIFEST", server.manifestUrl()},
            {"TALVORO_E2E_KEY", publicKey},
            {"TALVORO_E2E_CA", tls.caFile.string()},
            {"TALVORO_E2E_CONFIRM_MS", confirmMs},
            {"TALVORO_E2E_INSTALLER", installerDir.string()}};
  }

  // Runs a program to its end and gives its exit status.
  std::optional<int> run(fs::path const& program, std::vector<std::string> args,
                         std::vector<std::pair<std::string, std::string>> const& extra = {}) {
    brixupdate::LaunchSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.cwd = root.path();
    spec.env = environment();
    // The extra variables come after the standard ones; the kill sweep passes its preload settings
    // this way.
    spec.env.insert(spec.env.end(), extra.begin(), extra.end());
    auto started = brixupdate::Process::start(spec);
    // A program that can't be started records a failure of its own. The empty result also differs
    // from every exit status, so a caller's comparison with 0 fails too.
    if (!started.ok()) {
      ADD_FAILURE() << started.error().message;
      return std::nullopt;
    }
    return started.value().wait(120s);
  }

  // Starts whatever version is in place at that moment, so the same call runs version 1 before a
  // swap and version 2 after it.
  std::optional<int> runApp(std::vector<std::string> args) { return run(prefix / "bin" / "talvoro", std::move(args)); }

  // The exit status of the installer that version 1 started.
  std::optional<int> installerExit() {
    // The installer is started by version 1 and is no child of the test, so its status is read
    // from a file. After 60 seconds without one the result is empty, and the comparison fails
    // instead of blocking.
    if (!waitUntil([&] { return fs::exists(installerDir / "exit"); }, 60s)) return std::nullopt;
    return std::stoi(readFile(installerDir / "exit"));
  }

  // Splits each line at its first ": " only, since a value may hold another. "outcome: The update
  // to 2.0.0 didn't work, so Talvoro is still on 1.0.0: it was interrupted" keeps everything after
  // "outcome: " as one value. Lines without the separator are passed over, and a missing file
  // gives an empty list, so the report can be polled before any program has written it.
  std::vector<std::pair<std::string, std::string>> report() const {
    std::vector<std::pair<std::string, std::string>> lines;
    if (!fs::exists(reportFile)) return lines;
    std::ifstream in(reportFile);
    for (std::string line; std::getline(in, line);) {
      auto const colon = line.find(": ");
      if (colon != std::string::npos) lines.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return lines;
  }

  // The values of `key` reported by the run of `version` that began with `start`.
  std::vector<std::string> reported(std::string const& key, std::string const& startPrefix) const {
    // Lines belong to the latest "start" line above them. With "start: 1.0.0 --update", "launched:
    // a1", "start: 2.0.0 plain 4711" and "outcome: x" in the file, asking for "outcome" and "2.0.0
    // plain" gives just "x". Several runs with the same beginning are gathered into one list, and
    // an empty beginning takes in every run.
    std::vector<std::string> values;
    bool inRun = false;
    for (auto const& [k, v] : report()) {
      if (k == "start") inRun = v.starts_with(startPrefix);
      else if (inRun && k == key) values.push_back(v);
    }
    return values;
  }

  // A relaunched program is not waited for by run(), so its lines are polled for, with the file
  // read afresh at each try.
  bool waitForReport(std::string const& key, std::string const& startPrefix) const {
    return waitUntil([&] { return !reported(key, startPrefix).empty(); }, 60s);
  }

  // The "launched" value is the id that journal() compares with. An empty text means the update
  // run reported no launch.
  std::string attemptId() const {
    auto const launched = reported("launched", "1.0.0 --update");
    return launched.empty() ? "" : launched.front();
  }

  // The attempt's journal, in place or archived by a later start.
  std::optional<brixupdate::Journal> journal(std::string const& id) const {
    // The journal in place is tried first, then everything in the logs folder. Files that don't
    // parse are passed over, and the id must match, so the journal of another attempt is not
    // mistaken for this one.
    std::vector<fs::path> candidates{workspace() / "journal.json"};
    if (fs::exists(workspace() / "logs"))
      for (auto const& entry : fs::directory_iterator(workspace() / "logs")) candidates.push_back(entry.path());
    for (auto const& file : candidates) {
      if (!fs::is_regular_file(file)) continue;
      auto parsed = brixupdate::parseJournal(readFile(file));
      if (parsed.ok() && parsed.value().id == id) return parsed.value();
    }
    return std::nullopt;
  }

  // Joins the logs of all attempts. A folder is listed in no fixed order, so callers may search
  // the text for a phrase but not rely on which log comes first.
  std::string installerLog() const {
    std::string all;
    if (fs::exists(workspace() / "logs"))
      for (auto const& entry : fs::directory_iterator(workspace() / "logs"))
        if (entry.path().filename().string().ends_with("-apply.log")) all += readFile(entry.path());
    return all;
  }

  // Text for failure messages. What is streamed into an assertion is evaluated only when the
  // assertion fails, so passing tests don't pay for it.
  std::string dump() const { return "report:\n" + (fs::exists(reportFile) ? readFile(reportFile) : "") + "\ninstaller log:\n" + installerLog(); }
};

TEST_F(UpdateEndToEnd, AGoodNewVersionIsSwappedInRelaunchedAndConfirmed) {
  install(tree("1.0.0", "ok"));
  publish(tree("2.0.0", "ok"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  EXPECT_EQ(installerExit(), 0) << dump();
  // The relaunched version runs by itself and may still be writing when the installer has ended.
  // Waiting for its "done" line keeps the checks below from reading half a report.
  ASSERT_TRUE(waitForReport("done", "2.0.0 plain")) << dump();

  EXPECT_EQ(reported("outcome", "2.0.0 plain"), std::vector<std::string>{"Talvoro updated from 1.0.0 to 2.0.0."});
  EXPECT_EQ(reported("relaunched", "2.0.0 plain"), std::vector<std::string>{"yes"});
  EXPECT_EQ(reported("relaunch variable", "2.0.0 plain"), std::vector<std::string>{"absent"});
  auto const j = journal(attemptId());
  ASSERT_TRUE(j) << dump();
  // Exit status 0 is not enough here, since an unconfirmed update ends with 0 as well. The journal
  // state and the log line tell the two apart.
  EXPECT_EQ(j->state, brixupdate::JournalState::confirmed);
  EXPECT_NE(installerLog().find("finished: updated"), std::string::npos) << dump();
  EXPECT_EQ(installed(), withUserFile(tree("2.0.0", "ok")));

  // Requests made after the relaunch are in this list too, so a request sent by version 2 under
  // its own version would fail the check.
  for (auto const& request : server.requests()) EXPECT_EQ(request.header("User-Agent"), "Talvoro desktop/1.0.0");
}

TEST_F(UpdateEndToEnd, ANewVersionThatExitsBeforeStartingIsRolledBackAndOfferedAgainWithItsFailure) {
  Tree const v1 = tree("1.0.0", "ok");
  install(v1);
  publish(tree("2.0.0", "exit:3"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  // A rollback ends the installer with 1, although version 1's own run ended with 0: its part was
  // over once the installer had been launched.
  EXPECT_EQ(installerExit(), 1) << dump();
  ASSERT_TRUE(waitForReport("done", "1.0.0 plain")) << dump();

  // The value is the version followed by the exit code, here the 3 from the behaviour "exit:3".
  EXPECT_EQ(reported("exit", "2.0.0 plain"), std::vector<std::string>{"2.0.0 3"});
  EXPECT_EQ(reported("outcome", "1.0.0 plain"),
            std::vector<std::string>{
                "The update to 2.0.0 didn't work, so Talvoro is still on 1.0.0: the new version stopped while starting."});
  EXPECT_EQ(reported("relaunched", "1.0.0 plain"), std::vector<std::string>{"yes"});
  auto const j = journal(attemptId());
  ASSERT_TRUE(j) << dump();
  EXPECT_EQ(j->state, brixupdate::JournalState::rolledBack);
  ASSERT_TRUE(j->outcome);
  EXPECT_EQ(j->outcome->reason, "exited");
  // Comparing whole trees shows that the rollback brought back only-in-1.txt and took away
  // only-in-2.txt, besides restoring the changed files.
  EXPECT_EQ(installed(), withUserFile(v1));

  // The next check offers 2.0.0 again, saying what went wrong before.
  EXPECT_EQ(runApp({"--check"}), 0) << dump();
  EXPECT_EQ(reported("offered", "1.0.0 --check"), std::vector<std::string>{"2.0.0"});
  auto const before = reported("failed before", "1.0.0 --check");
  ASSERT_EQ(before.size(), 1u) << dump();
  // The failure is kept in two forms: a detail with the exit code, checked here, and the plain
  // phrase for the user, checked below.
  EXPECT_NE(before.front().find("exited with code 3"), std::string::npos) << before.front();
  EXPECT_EQ(reported("failed before text", "1.0.0 --check"),
            std::vector<std::string>{"the new version stopped while starting"});
}

TEST_F(UpdateEndToEnd, ANewVersionThatHangsStaysSwappedUntilItsNextStartConfirms) {
  // Has to be set before the first run. It cuts the wait for a confirmation that never comes from
  // 20 seconds to 1.5.
  confirmMs = "1500";
  install(tree("1.0.0", "ok"));
  publish(tree("2.0.0", "hang"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  EXPECT_EQ(installerExit(), 0) << dump();
  EXPECT_NE(installerLog().find("finished: unconfirmed"), std::string::npos) << dump();
  auto const id = attemptId();
  auto j = journal(id);
  ASSERT_TRUE(j) << dump();
  // Swapped means the new files are in place but no start has confirmed them, so neither a
  // rollback nor a success has been recorded.
  EXPECT_EQ(j->state, brixupdate::JournalState::swapped);

  // Stop the hung copy, mend its behaviour, and start it again.
  auto const started = reported("hang", "2.0.0 plain");
  ASSERT_EQ(started.size(), 1u) << dump();
  // "2.0.0 plain " is 12 characters long, so for "2.0.0 plain 4711" the text from position 12 is
  // the process id, 4711.
  for (auto const& [k, v] : report())
    if (k == "start" && v.starts_with("2.0.0 plain ")) ::kill(std::stoi(v.substr(12)), SIGKILL);
  // Edits the installed copy directly, which is why this test doesn't compare the folder with a
  // tree afterwards.
  writeFile(prefix / "Resources/e2e.json", R"({"version":"2.0.0","behaviour":"ok"})");
  EXPECT_EQ(runApp({}), 0) << dump();

  // The hung run and the new one both begin with "2.0.0 plain", so their lines are gathered
  // together. Exactly one outcome therefore also proves that the hung run reported none.
  auto const outcomes = reported("outcome", "2.0.0 plain");
  EXPECT_EQ(outcomes, std::vector<std::string>{"Talvoro updated from 1.0.0 to 2.0.0."}) << dump();
  j = journal(id);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->state, brixupdate::JournalState::confirmed);
}

// The kill sweep: the installer is killed with SIGKILL just before and just
// after each of its file-changing calls (tests/update/e2e/kill_shim), once
// with a good new version and once with one that exits at once. After each
// kill the program file in place is started (or, when none can finish the
// job, the installer's --repair), and the install folder must then hold
// exactly one complete version, the user's file intact and no write probe.
class KillSweep : public UpdateEndToEnd {
 protected:
  // Lies under the same temporary root as the prefix, because copyTree makes hard links and these
  // can't cross file systems.
  fs::path const snapshot = root / "snapshot";
  // This and the three members below are filled by stage(), which must run before countCalls() or
  // runPoint().
  std::string behaviour;
  std::string id;
  Tree oldVersion;
  Tree newVersion;

  // This copy lies inside the prefix, so the snapshot carries it along and each restore brings it
  // back.
  fs::path installerCopy() const { return workspace() / "run" / id / "brixupdate-apply"; }

  // Copies a tree; large files are hard links (nothing here rewrites a
  // file in place but the small progress file and logs).
  static void copyTree(fs::path const& from, fs::path const& to) {
    fs::create_directories(to);
    // A folder is visited before its contents, so its target exists by the time the files in it
    // are copied. Links are tested first because the other tests would follow them to what they
    // point at.
    for (auto it = fs::recursive_directory_iterator(from); it != fs::recursive_directory_iterator(); ++it) {
      auto const target = to / fs::relative(it->path(), from);
      if (it->is_symlink()) {
        fs::copy_symlink(it->path(), target);
      } else if (it->is_directory()) {
        fs::create_directories(target);
      } else if (it->file_size() >= 1048576) {
        // From 1048576 bytes (1 MiB) up, the two names share one file, which spares copying the
        // program files at each point. A large file rewritten in place would change the snapshot
        // too and spoil every later point.
        fs::create_hard_link(it->path(), target);
      } else {
        fs::copy_file(it->path(), target);
        fs::permissions(target, fs::status(it->path()).permissions());
      }
    }
  }

  // Version 1 installed and version 2 staged, ready for the installer, kept
  // as the snapshot every point starts from.
  void stage(std::string const& newBehaviour) {
    behaviour = newBehaviour;
    // These two trees, user file included, are the only end states that runPoint() accepts.
    oldVersion = withUserFile(tree("1.0.0", "ok"));
    newVersion = withUserFile(tree("2.0.0", behaviour));
    install(tree("1.0.0", "ok"));
    publish(tree("2.0.0", behaviour));
    ASSERT_EQ(runApp({"--stage"}), 0) << dump();
    auto const staged = reported("staged", "1.0.0 --stage");
    ASSERT_EQ(staged.size(), 1u) << dump();
    id = staged.front();
    // The copy of the installer that the launch makes.
    fs::create_directories(installerCopy().parent_path());
    fs::copy_file(prefix / "bin" / "brixupdate-apply", installerCopy());
    fs::permissions(installerCopy(), static_cast<fs::perms>(0755));
    // Taken last, so that the snapshot holds the staged package and the installer's copy as well
    // as version 1.
    copyTree(prefix, snapshot);
  }

  // Clears the report and the exit file along with the folder. An exit file left from the point
  // before would end the wait in runPoint() at once.
  void restore() {
    fs::remove_all(prefix);
    copyTree(snapshot, prefix);
    fs::remove_all(installerDir);
    fs::create_directories(installerDir);
    fs::remove(reportFile);
  }

  // Point 0 kills nothing and is used for counting. Otherwise call n has two points, 2n-1 just
  // before it and 2n just after. The sanitizer's link order check is turned off because the
  // preloaded library comes ahead of its runtime.
  std::vector<std::pair<std::string, std::string>> killing(long point) const {
    return {{"LD_PRELOAD", TALVORO_KILL_SHIM},
            {"ASAN_OPTIONS", "verify_asan_link_order=0:detect_leaks=0"},
            {"TALVORO_KILL_AT", std::to_string(point)},
            {"TALVORO_KILL_TALLY", (root / "tally").string()}};
  }

  std::vector<std::string> applyArgs() const { return {"--work", workspace().string(), "--id", id}; }

  // Waits until no program runs from the install folder.
  bool settle() const {
    // A relaunched program can outlive the installer. It must be gone before the folder is
    // compared, and before restore() deletes it.
    return waitUntil([&] { return brixupdate::processesRunningFrom(prefix).empty(); }, 60s);
  }

  // The file-changing calls of one whole, undisturbed installer run.
  long countCalls() {
    restore();
    run(installerCopy(), applyArgs(), killing(0));
    EXPECT_TRUE(settle());
    return std::stol(readFile(root / "tally"));
  }

  // A journal that is missing and one that can't be parsed both give an empty result, which
  // runPoint() doesn't count as unfinished.
  std::optional<brixupdate::JournalState> stateInPlace() const {
    auto const file = workspace() / "journal.json";
    if (!fs::is_regular_file(file)) return std::nullopt;
    auto parsed = brixupdate::parseJournal(readFile(file));
    if (!parsed.ok()) return std::nullopt;
    return parsed.value().state;
  }

  // Kills the installer at one point, recovers and checks; an empty text
  // when all is well.
  std::string runPoint(long point) {
    using State = brixupdate::JournalState;
    restore();
    // The exit status is ignored, since being killed is the expected end.
    run(installerCopy(), applyArgs(), killing(point));
    if (!settle()) return "programs still run after the installer ended";

    // A kill in the middle of the swap can leave no program file at all; then there is nothing to
    // start, and only the repair below can help.
    if (fs::exists(prefix / "bin" / "talvoro")) {
      runApp({});
      if (!reported("exit now", "").empty() && !waitUntil([&] { return fs::exists(installerDir / "exit"); }, 60s))
        return "the repair the program handed over never ended";
      if (!settle()) return "programs still run after the restart";
    }
    // Read after the restart, because the started program may already have finished or undone the
    // update.
    auto const state = stateInPlace();
    // The repair is needed when the program is missing, when the journal stopped halfway, or when
    // a broken version is swapped in, since that one exits before it can confirm itself. A good
    // version left as swapped is not sent to repair.
    bool const unfinished = !fs::exists(prefix / "bin" / "talvoro") ||
                            (state && (*state == State::swapping || *state == State::rollingBack ||
                                       (*state == State::swapped && behaviour != "ok")));
    if (unfinished) {
      run(installerCopy(), {"--work", workspace().string(), "--repair"});
      if (!settle()) return "programs still run after the repair";
    }

    auto const now = installed();
    bool const isOld = now == oldVersion;
    bool const isNew = now == newVersion;
    std::string problems;
    if (!isOld && !isNew) {
      problems += "not one complete version:";
      for (auto const& [path, file] : now) problems += " " + path;
      problems += ";";
    }
    // With a good version either tree will do, as an early kill may leave version 1. A version
    // that exits at once must have been rolled back.
    if (isNew && behaviour != "ok") problems += " the broken version stayed;";
    if (!now.contains("user.ini") || now.at("user.ini").bytes != "volume=7\n") problems += " the user's file is gone;";
    // installed() sees only regular files and says nothing of why trees differ; this looks at
    // every name at the top of the folder and reports the probe itself.
    for (auto const& entry : fs::directory_iterator(prefix))
      if (entry.path().filename().string().starts_with(".brixupdate-probe-"))
        problems += " probe left: " + entry.path().filename().string() + ";";
    return problems;
  }

  // Runs the points and reports every one that fails.
  void sweep(std::vector<long> const& points) {
    for (long const point : points) {
      auto const problem = runPoint(point);
      // A failed point doesn't stop the sweep. The report is dumped here because the next
      // restore() deletes it.
      EXPECT_EQ(problem, "") << behaviour << " version, kill point " << point << "\n" << dump();
    }
  }

  // A few points spread over the whole run, before and after calls in turn.
  static std::vector<long> sample(long calls) {
    std::vector<long> points;
    bool after = false;
    // With 40 calls this picks calls 1, 10, 20, 30 and 40, before and after in turn, which gives
    // the points 1, 20, 39, 60 and 79.
    for (long const call : {1L, calls / 4, calls / 2, 3 * calls / 4, calls}) {
      // With fewer than four calls a quarter rounds down to 0, which is no call and is left out.
      // With 2 calls the points are 1, 2 and 3.
      if (call >= 1) points.push_back(after ? 2 * call : 2 * call - 1);
      after = !after;
    }
    std::sort(points.begin(), points.end());
    // Removes only neighbours that are equal, so the sort above has to come first.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
  }

  static std::vector<long> everyPoint(long calls) {
    std::vector<long> points;
    // Two points for each call: 3 calls give the points 1 to 6.
    for (long point = 1; point <= 2 * calls; ++point) points.push_back(point);
    return points;
  }

  static bool wholeSweep() {
    char const* value = std::getenv("TALVORO_KILL_SWEEP");
    return value && std::string(value) == "all";
  }
};

TEST_F(KillSweep, SampleWithAGoodNewVersion) {
  stage("ok");
  // The count comes from a full run that changes the folder, which is harmless because each point
  // starts with a restore.
  sweep(sample(countCalls()));
}

TEST_F(KillSweep, SampleWithANewVersionThatExitsAtOnce) {
  stage("exit:3");
  // Counted anew for this behaviour, since the undisturbed run now includes the rollback and its
  // own file changes.
  sweep(sample(countCalls()));
}

TEST_F(KillSweep, WholeSweepWithAGoodNewVersion) {
  // Skips before staging anything, so an ordinary test run spends no time here.
  if (!wholeSweep()) GTEST_SKIP() << "the whole sweep runs with TALVORO_KILL_SWEEP=all";
  stage("ok");
  sweep(everyPoint(countCalls()));
}

TEST_F(KillSweep, WholeSweepWithANewVersionThatExitsAtOnce) {
  if (!wholeSweep()) GTEST_SKIP() << "the whole sweep runs with TALVORO_KILL_SWEEP=all";
  stage("exit:3");
  sweep(everyPoint(countCalls()));
}

}  // namespace
