// The whole self-update, for real: version 1 of a stand-in program is
// installed into a temporary prefix with the real installer; version 2 is a
// signed zip of the same tree served over HTTPS by the local update host.
// Version 1 checks, downloads, stages and launches; the installer swaps,
// relaunches and waits for the new version to confirm, or rolls back.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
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
#include "tests/update/package_builder.h"
#include "tools/localservice/test_certificates.h"
#include "tools/localservice/update_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;
using talvoro::testing::writeFile;

std::string const kApp = "talvoro-desktop";
std::string const kPackagePath = "/packages/talvoro-2.0.0-linux-x64.zip";

using File = talvoro::testing::TreeFile;
using talvoro::testing::Tree;

// Polls `done` every 20 ms until it holds or `limit` passes.
template <typename Pred>
bool waitUntil(Pred done, std::chrono::milliseconds limit = 60s) {
  auto const deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class UpdateEndToEnd : public ::testing::Test {
 protected:
  TempDir root;
  fs::path const prefix = root / "Talvoro";
  fs::path const reportFile = root / "report.txt";
  fs::path const installerDir = root / "installer";
  talvoro::localservice::TestCertificates const tls = talvoro::localservice::makeTestCertificates(root / "tls");
  talvoro::localservice::UpdateServer server{{"127.0.0.1", 0, tls.certFile, tls.keyFile}};
  brixupdate::SecretKey const key = brixupdate::SecretKey::generate();
  std::string const publicKey = brixupdate::toBase64(key.publicKey);
  std::string const appBinary = readFile(TALVORO_E2E_APP);
  std::string const installerBinary = readFile(TALVORO_E2E_INSTALLER);
  std::string confirmMs = "20000";

  void SetUp() override { fs::create_directories(installerDir); }

  fs::path workspace() const { return prefix / ".brixupdate"; }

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
    if (version == "1.0.0") t["lib/only-in-1.txt"] = {"going away"};
    if (version == "2.0.0") t["share/only-in-2.txt"] = {"arriving"};
    return t;
  }

  void install(Tree const& t) const {
    for (auto const& [path, file] : t) {
      fs::create_directories((prefix / path).parent_path());
      writeFile(prefix / path, file.bytes);
      fs::permissions(prefix / path, static_cast<fs::perms>(file.mode));
    }
  }

  // Everything installed, the workspace left out.
  Tree installed() const {
    Tree t;
    for (auto it = fs::recursive_directory_iterator(prefix); it != fs::recursive_directory_iterator(); ++it) {
      auto const relative = fs::relative(it->path(), prefix).generic_string();
      if (relative == ".brixupdate") {
        it.disable_recursion_pending();
        continue;
      }
      if (!it->is_regular_file()) continue;
      struct stat st {};
      ::stat(it->path().c_str(), &st);
      t[relative] = File{readFile(it->path()), static_cast<mode_t>(st.st_mode & 0777)};
    }
    return t;
  }

  // Serves version 2 as a signed package with its manifest.
  void publish(Tree const& t) {
    std::string const zip = talvoro::testing::zipOf(t, root / "package.zip");
    std::string const notes = "Faster and kinder.";
    auto const entry =
        talvoro::testing::signedEntry(key, kApp, "2.0.0", notes, "linux-x64", server.url() + kPackagePath, zip);
    server.publish(kPackagePath, zip, "application/zip");
    server.publishManifest(brixupdate::toJson(brixupdate::Manifest{kApp, "2.0.0", notes, {entry}}));
  }

  std::vector<std::pair<std::string, std::string>> environment(bool progressPipe = false) const {
    return {{"TALVORO_E2E_REPORT", reportFile.string()},
            {"TALVORO_E2E_MANIFEST", server.manifestUrl()},
            {"TALVORO_E2E_KEY", publicKey},
            {"TALVORO_E2E_CA", tls.caFile.string()},
            {"TALVORO_E2E_CONFIRM_MS", confirmMs},
            {"TALVORO_E2E_INSTALLER", installerDir.string()},
            {"TALVORO_E2E_PROGRESS_FIFO", progressPipe ? "1" : "0"}};
  }

  // Runs a program to its end and gives its exit status.
  std::optional<int> run(fs::path const& program, std::vector<std::string> args, bool progressPipe = false) {
    brixupdate::LaunchSpec spec;
    spec.program = program;
    spec.args = std::move(args);
    spec.cwd = root.path();
    spec.env = environment(progressPipe);
    auto started = brixupdate::Process::start(spec);
    if (!started.ok()) {
      ADD_FAILURE() << started.error().message;
      return std::nullopt;
    }
    return started.value().wait(120s);
  }

  std::optional<int> runApp(std::vector<std::string> args, bool progressPipe = false) {
    return run(prefix / "bin" / "talvoro", std::move(args), progressPipe);
  }

  // The exit status of the installer that version 1 started.
  std::optional<int> installerExit() {
    if (!waitUntil([&] { return fs::exists(installerDir / "exit"); })) return std::nullopt;
    return std::stoi(readFile(installerDir / "exit"));
  }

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
    std::vector<std::string> values;
    bool inRun = false;
    for (auto const& [k, v] : report()) {
      if (k == "start") inRun = v.starts_with(startPrefix);
      else if (inRun && k == key) values.push_back(v);
    }
    return values;
  }

  bool waitForReport(std::string const& key, std::string const& startPrefix) const {
    return waitUntil([&] { return !reported(key, startPrefix).empty(); });
  }

  std::string attemptId() const {
    auto const launched = reported("launched", "1.0.0 --update");
    return launched.empty() ? "" : launched.front();
  }

  // The attempt's journal, in place or archived by a later start.
  std::optional<brixupdate::Journal> journal(std::string const& id) const {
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

  std::string installerLog() const {
    std::string all;
    if (fs::exists(workspace() / "logs"))
      for (auto const& entry : fs::directory_iterator(workspace() / "logs"))
        if (entry.path().filename().string().ends_with("-apply.log")) all += readFile(entry.path());
    return all;
  }

  std::string dump() const { return "report:\n" + (fs::exists(reportFile) ? readFile(reportFile) : "") + "\ninstaller log:\n" + installerLog(); }
};

TEST_F(UpdateEndToEnd, AGoodNewVersionIsSwappedInRelaunchedAndConfirmed) {
  install(tree("1.0.0", "ok"));
  publish(tree("2.0.0", "ok"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  EXPECT_EQ(installerExit(), 0) << dump();
  ASSERT_TRUE(waitForReport("done", "2.0.0 plain")) << dump();

  EXPECT_EQ(reported("outcome", "2.0.0 plain"), std::vector<std::string>{"Talvoro updated from 1.0.0 to 2.0.0."});
  EXPECT_EQ(reported("relaunched", "2.0.0 plain"), std::vector<std::string>{"yes"});
  EXPECT_EQ(reported("relaunch variable", "2.0.0 plain"), std::vector<std::string>{"absent"});
  auto const j = journal(attemptId());
  ASSERT_TRUE(j) << dump();
  EXPECT_EQ(j->state, brixupdate::JournalState::confirmed);
  EXPECT_NE(installerLog().find("finished: updated"), std::string::npos) << dump();
  EXPECT_EQ(installed(), tree("2.0.0", "ok"));

  for (auto const& request : server.requests()) EXPECT_EQ(request.header("User-Agent"), "Talvoro desktop/1.0.0");
}

TEST_F(UpdateEndToEnd, ANewVersionThatExitsBeforeStartingIsRolledBackAndOfferedAgainWithItsFailure) {
  Tree const v1 = tree("1.0.0", "ok");
  install(v1);
  publish(tree("2.0.0", "exit:3"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  EXPECT_EQ(installerExit(), 1) << dump();
  ASSERT_TRUE(waitForReport("done", "1.0.0 plain")) << dump();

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
  EXPECT_EQ(installed(), v1);

  // The next check offers 2.0.0 again, saying what went wrong before.
  EXPECT_EQ(runApp({"--check"}), 0) << dump();
  EXPECT_EQ(reported("offered", "1.0.0 --check"), std::vector<std::string>{"2.0.0"});
  auto const before = reported("failed before", "1.0.0 --check");
  ASSERT_EQ(before.size(), 1u) << dump();
  EXPECT_NE(before.front().find("exited with code 3"), std::string::npos) << before.front();
  EXPECT_EQ(reported("failed before text", "1.0.0 --check"),
            std::vector<std::string>{"the new version stopped while starting"});
}

TEST_F(UpdateEndToEnd, ANewVersionThatHangsStaysSwappedUntilItsNextStartConfirms) {
  confirmMs = "1500";
  install(tree("1.0.0", "ok"));
  publish(tree("2.0.0", "hang"));

  EXPECT_EQ(runApp({"--update"}), 0) << dump();
  EXPECT_EQ(installerExit(), 0) << dump();
  EXPECT_NE(installerLog().find("finished: unconfirmed"), std::string::npos) << dump();
  auto const id = attemptId();
  auto j = journal(id);
  ASSERT_TRUE(j) << dump();
  EXPECT_EQ(j->state, brixupdate::JournalState::swapped);

  // Stop the hung copy, mend its behaviour, and start it again.
  auto const started = reported("hang", "2.0.0 plain");
  ASSERT_EQ(started.size(), 1u) << dump();
  for (auto const& [k, v] : report())
    if (k == "start" && v.starts_with("2.0.0 plain ")) ::kill(std::stoi(v.substr(12)), SIGKILL);
  writeFile(prefix / "Resources/e2e.json", R"({"version":"2.0.0","behaviour":"ok"})");
  EXPECT_EQ(runApp({}), 0) << dump();

  auto const outcomes = reported("outcome", "2.0.0 plain");
  EXPECT_EQ(outcomes, std::vector<std::string>{"Talvoro updated from 1.0.0 to 2.0.0."}) << dump();
  j = journal(id);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->state, brixupdate::JournalState::confirmed);
}

TEST_F(UpdateEndToEnd, AnInstallerKilledBetweenMovesIsRepairedToOneCompleteVersion) {
  Tree const v1 = tree("1.0.0", "ok");
  install(v1);
  publish(tree("2.0.0", "ok"));

  // The attempt's progress file is a pipe nobody reads: the installer stalls
  // right after its first move, before it records it.
  EXPECT_EQ(runApp({"--update"}, true), 0) << dump();
  auto const id = attemptId();
  ASSERT_FALSE(id.empty()) << dump();
  auto const work = brixupdate::Workspace::forInstall(prefix, brixupdate::Layout::folder);
  std::optional<brixupdate::Journal> j;
  fs::path moved;
  ASSERT_TRUE(waitUntil([&] {
    j = journal(id);
    if (!j || j->state != brixupdate::JournalState::swapping || j->moves.empty()) return false;
    auto const& first = j->moves.front();
    moved = work.root(first.to, id) / first.path;
    return fs::exists(moved);
  })) << dump();
  ASSERT_TRUE(waitUntil([&] { return fs::exists(installerDir / "pid"); }));
  ASSERT_EQ(::kill(std::stoi(readFile(installerDir / "pid")), SIGKILL), 0);
  EXPECT_EQ(installerExit(), 128 + SIGKILL);
  EXPECT_NE(installed(), v1) << "the swap had begun";

  // A crash loses what the stalled append had not written.
  fs::remove(work.progress(id));
  auto const repair = run(work.run(id) / "brixupdate-apply", {"--work", workspace().string(), "--repair"});
  EXPECT_EQ(repair, 1) << dump();
  ASSERT_TRUE(waitForReport("done", "1.0.0 plain")) << dump();
  EXPECT_EQ(reported("outcome", "1.0.0 plain"),
            std::vector<std::string>{"The update to 2.0.0 didn't work, so Talvoro is still on 1.0.0: it was interrupted."});
  EXPECT_EQ(installed(), v1);
  j = journal(id);
  ASSERT_TRUE(j);
  EXPECT_EQ(j->state, brixupdate::JournalState::rolledBack);
}

}  // namespace
