/*
 * Drives the installer's command line from its arguments to its exit status, output, log files and
 * the processes it waited for. Most tests call the entry function in this process through a
 * fixture, with a real temporary folder, captured streams and a fake host that records waits; the
 * last one starts the built program. Across the tests the status is 0 for help, version and runs
 * with nothing to do, 1 after a rollback, 2 for a failed elevated update, 5 for a refused request
 * and 64 for a usage error.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>

#include <cstdio>
#include <sstream>

#include "brixupdate/src/apply/Entry.h"
#include "brixupdate/src/core/Text.h"
#include "brixupdate/src/install/Elevation.h"
#include "tests/brixupdate/install/apply/fakes.h"
#include "tests/support/temp_dir.h"

namespace brixupdate::apply {
namespace {

using testing::FakeHost;
using testing::makeTree;

// This id also names the stage folder and appears in log and outcome file names, which is why the
// usage tests expect ids such as "../../etc" to be refused.
constexpr char kId[] = "0123456789abcdef";

// The help text is repeated here in full, so any change to usageText() has to be made in both
// places. Each entry is one line without its line feed, which the test adds.
std::vector<std::string> const kUsageLines = {
    "brixupdate-apply: installs a staged brixupdate update.",
    "",
    "  brixupdate-apply --work <workspace> --id <attempt> [--pid <pid> --pid-started <time>]",
    "  brixupdate-apply --work <workspace> --repair [--pid <pid> --pid-started <time>]",
    "",
    "The app starts this; run --repair by hand only if the app can't start after an interrupted update.",
    "<workspace> is the .brixupdate folder inside the app's folder (or .<App>.app.brixupdate beside a macOS app).",
    "",
    "For installs only an administrator can change, the app also uses (never by hand):",
    "  brixupdate-apply --elevated --request <file> [--pid ...]       elevated, from the install folder",
    "  brixupdate-apply --wait-elevated --request <file> [--pid ...]  unelevated: relaunches the app afterwards",
};

// "<YYYYMMDDThhmmssZ>-<what>-<pid>-<kind>.log"
bool isLogName(std::filesystem::path const& file, std::string const& what, std::string const& kind) {
  std::string const name = file.filename().string();
  // The time stamp and its dash take 17 characters: eight digits, T at 8, six digits, Z at 15 and
  // the dash at 16. The length is tested first so that the indexes stay inside the name.
  if (name.size() < 17 || name[8] != 'T' || name[15] != 'Z' || name[16] != '-') return false;
  for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14})
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  std::string rest = name.substr(17);
  std::string const head = what + "-";
  std::string const tail = "-" + kind + ".log";
  // The length test makes sure a pid stands between head and tail. Without it "repair-apply.log"
  // (16 characters) would match both "repair-" (7) and "-apply.log" (10) by sharing a dash, and
  // the subtraction for the pid's length would wrap below zero.
  if (!rest.starts_with(head) || !rest.ends_with(tail) || rest.size() <= head.size() + tail.size()) return false;
  std::string const pid = rest.substr(head.size(), rest.size() - head.size() - tail.size());
  // The installer runs inside the test process here, so the pid in the name is this process's own.
  return pid == std::to_string(::getpid());
}

std::string usageWithProblem(std::string const& problem) {
  return "brixupdate-apply: " + problem + "\n\n" + usageText();
}

// Members are built in the order they are declared, so dir must stay above prefix, which is made
// from its path. The prefix folder itself isn't created: tests that need it make it, and others
// check that it's still absent.
struct EntryFixture : ::testing::Test {
  talvoro::testing::TempDir dir;
  LocalFileSystem files;
  FakeHost host;
  std::ostringstream out;
  std::ostringstream err;
  std::filesystem::path prefix = dir.path() / "prefix";

  // Runs the entry function with the fakes in place. The streams keep their text from one call to
  // the next, so a test that runs it several times clears them in between.
  int run(std::vector<std::string> const& args) {
    Environment env;
    env.files = &files;
    env.host = &host;
    env.out = &out;
    env.err = &err;
    // The program claims to sit in the install's bin folder, outside any workspace; the refusal of
    // elevated mode names this folder.
    env.executable = [this] { return prefix / "bin" / "brixupdate-apply"; };
    return apply::run(args, env);
  }
  std::vector<std::filesystem::path> logsIn(std::filesystem::path const& folder) {
    std::vector<std::filesystem::path> found;
    // Iterating a folder that doesn't exist would throw; a missing one counts as holding no logs.
    if (std::filesystem::exists(folder))
      for (auto const& entry : std::filesystem::directory_iterator(folder)) found.push_back(entry.path());
    return found;
  }
  std::string work() { return toUtf8(prefix / ".brixupdate"); }
  // Writes a complete request and returns its path. The package and the user's folder are only
  // named in it, not created, and the user's folder lies outside prefix so that a test can tell
  // which of the two was written to.
  std::filesystem::path requestFile(bool repair) {
    ElevationRequest request;
    request.id = kId;
    request.repair = repair;
    request.update.version = "2.0.0";
    request.update.platform = "linux-x64";
    request.update.size = 10;
    request.package = dir.path() / "package.zip";
    request.install = prefix;
    request.userWorkspace = dir.path() / "user";
    request.executable = "bin/talvoro";
    auto const file = dir.path() / "request.json";
    talvoro::testing::writeFile(file, toJson(request));
    return file;
  }
};

TEST(UsageText, IsExact) {
  std::string expected;
  for (auto const& line : kUsageLines) expected += line + "\n";
  EXPECT_EQ(usageText(), expected);
}

TEST(Number, AcceptsOnlyDecimalDigitsThatFit) {
  struct Row {
    char const* text;
    std::optional<std::uint64_t> value;
  };
  // The largest 64-bit value is taken and the next one up is refused. Length counts as well as
  // value: 1 padded with zeros to 20 digits passes, but one zero more is refused although the
  // number would fit. Signs and spaces are refused too.
  for (auto const& row : {Row{"0", 0}, Row{"42", 42}, Row{"00000000000000000001", 1},
                          Row{"18446744073709551615", 18446744073709551615ull}, Row{"18446744073709551616", {}},
                          Row{"99999999999999999999", {}}, Row{"000000000000000000001", {}}, Row{"", {}},
                          Row{"12x", {}}, Row{"+1", {}}, Row{"-1", {}}, Row{" 1", {}}, Row{"1 ", {}}}) {
    EXPECT_EQ(number(row.text), row.value) << row.text;
  }
}

TEST(InstallFolder, IsTheParentOfTheWorkspaceAboveTheInstaller) {
  EXPECT_EQ(installFolderOf("/opt/talvoro/.brixupdate/run/abc/brixupdate-apply"), "/opt/talvoro");
  // The workspace's name is matched whatever its case. With no workspace above the installer, as
  // in the next check, the result is the folder the installer is in.
  EXPECT_EQ(installFolderOf("/opt/talvoro/.BrixUpdate/run/brixupdate-apply"), "/opt/talvoro");
  EXPECT_EQ(installFolderOf("/opt/talvoro/bin/brixupdate-apply"), "/opt/talvoro/bin");
}

TEST_F(EntryFixture, CommandLineErrorsShowTheUsage) {
  struct Row {
    std::vector<std::string> args;
    char const* problem;
  };
  std::string const w = work();
  // Each row has one message, which also fixes what is reported first: in the second row the bad
  // pid is named although the rest of the line is fine. 4294967297 is 2^32 + 1, which would turn
  // into process 1 if it were cut to 32 bits before the range check. An empty value for --work,
  // --id or --request counts as not given, and a workspace must have the exact kind of name, so
  // ".brixupdate-old" fails.
  std::vector<Row> const rows = {
      {{}, "--work is required"},
      {{"--pid", "12x", "--work", w, "--id", kId}, "--pid needs a number"},
      {{"--work", w, "--id", kId, "--pid"}, "--pid needs a number"},
      {{"--work", w, "--id", kId, "--pid", "123456789012345678901"}, "--pid needs a number"},
      {{"--work", w, "--id", kId, "--pid", "0"}, "--pid needs a process id from 1 to 2147483647"},
      {{"--work", w, "--id", kId, "--pid", "4294967297"}, "--pid needs a process id from 1 to 2147483647"},
      {{"--work", w, "--id", kId, "--pid", "1", "--pid-started", "x"}, "--pid-started needs a number"},
      {{"--wait-elevated", "--elevated-pid", "-5"}, "--elevated-pid needs a number"},
      {{"--wait-elevated", "--elevated-pid", "2147483648"}, "--elevated-pid needs a process id from 1 to 2147483647"},
      {{"--wait-elevated", "--elevated-started"}, "--elevated-started needs a number"},
      {{"--work"}, "--work needs a folder"},
      {{"--request"}, "--request needs a file"},
      {{"--work", w, "--id"}, "--id needs a value"},
      {{"--work", w, "--id", "../../etc"}, "--id needs a valid attempt id"},
      {{"--work", w, "--id", "A/B"}, "--id needs a valid attempt id"},
      {{"--work", w, "--id", kId, "--frob"}, "unknown argument --frob"},
      {{"--work", w}, "--id is required unless repairing"},
      {{"--work", w, "--id", ""}, "--id is required unless repairing"},
      {{"--work", "", "--id", kId}, "--work is required"},
      {{"--work", toUtf8(prefix / ".brixupdate-old"), "--id", kId}, "--work must be a .brixupdate workspace folder"},
      {{"--work", toUtf8(prefix), "--id", kId}, "--work must be a .brixupdate workspace folder"},
      {{"--elevated"}, "--request is required with --elevated and --wait-elevated"},
      {{"--wait-elevated", "--request", ""}, "--request is required with --elevated and --wait-elevated"},
  };
  for (auto const& row : rows) {
    SCOPED_TRACE(row.problem);
    out.str("");
    err.str("");
    EXPECT_EQ(run(row.args), 64);
    EXPECT_EQ(err.str(), usageWithProblem(row.problem));
    EXPECT_EQ(out.str(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(prefix)) << "command-line errors touch no workspace";
  EXPECT_TRUE(host.waits.empty());
}

TEST_F(EntryFixture, HelpAndVersionActAtOnce) {
  struct Row {
    std::vector<std::string> args;
    std::string out;
  };
  std::string const version = "brixupdate-apply 0.1.0\n";
  // Help and version win as soon as they are read: "--bogus" and "12x" come later and raise no
  // error, and a valid --work and --id before --help start no run.
  for (auto const& row : {Row{{"--help"}, usageText()}, Row{{"-h", "--bogus"}, usageText()},
                          Row{{"--work", work(), "--id", kId, "--help"}, usageText()},
                          Row{{"--version"}, version}, Row{{"--version", "--pid", "12x"}, version}}) {
    out.str("");
    EXPECT_EQ(run(row.args), 0);
    EXPECT_EQ(out.str(), row.out);
    EXPECT_EQ(err.str(), "");
  }
  EXPECT_FALSE(std::filesystem::exists(prefix));
}

TEST_F(EntryFixture, RepairLogIsNamedRepair) {
  // The workspace exists but holds no journal, so there is nothing to repair and the run ends with
  // status 0.
  std::filesystem::create_directories(prefix / ".brixupdate");
  EXPECT_EQ(run({"--work", work(), "--repair", "--pid-started", "17"}), 0);
  EXPECT_TRUE(host.waits.empty()) << "--pid-started without --pid waits for nothing";
  auto const logs = logsIn(prefix / ".brixupdate" / "logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(isLogName(logs[0], "repair", "apply")) << logs[0];
  auto const text = talvoro::testing::readFile(logs[0]);
  EXPECT_NE(text.find(" repairing  in "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with(" finished: nothing-to-do\n")) << text;
}

TEST_F(EntryFixture, ApplyLogCarriesTheAttemptAndTheExitStatusFollowsTheResult) {
  makeTree(prefix, {{"bin/talvoro", "v1"}});
  // Version v1 is installed, v2 is staged under the attempt's id, and the journal ties the two
  // together under the same id; the run is given only the workspace and the id.
  makeTree(prefix / ".brixupdate" / "stage" / kId / "new", {{"bin/talvoro", "v2"}});
  Journal journal;
  journal.id = kId;
  journal.to = "2.0.0";
  journal.executable = "bin/talvoro";
  talvoro::testing::writeFile(prefix / ".brixupdate" / "journal.json", toJson(journal));
  // While the run sleeps, the started app is made to exit with status 3. The run then ends as
  // rolled back, with v1 in place again.
  host.onSleep = [this](std::size_t) { *host.appExit = 3; };

  EXPECT_EQ(run({"--work", work(), "--id", kId, "--pid", "4242", "--pid-started", "1700000000"}), 1);
  ASSERT_EQ(host.waits.size(), 1u);
  // The start time travels with the pid because the system can give a pid to another process once
  // its first owner has ended.
  EXPECT_EQ(host.waits[0].first, (ProcessIdentity{4242, 1700000000}));
  auto const logs = logsIn(prefix / ".brixupdate" / "logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(isLogName(logs[0], "0123456789abcdef", "apply")) << logs[0];
  EXPECT_TRUE(talvoro::testing::readFile(logs[0]).ends_with(" finished: rolled-back\n"));
  EXPECT_EQ(talvoro::testing::readFile(prefix / "bin" / "talvoro"), "v1");
}

TEST_F(EntryFixture, BundleWorkspaceIsAccepted) {
  std::filesystem::create_directories(dir.path() / ".Talvoro.app.brixupdate");
  // This workspace lies beside the app rather than inside it and is empty, so status 0 with no
  // error output shows that its name was accepted.
  EXPECT_EQ(run({"--work", toUtf8(dir.path() / ".Talvoro.app.brixupdate"), "--id", kId}), 0);
  EXPECT_EQ(err.str(), "");
}

TEST_F(EntryFixture, ElevatedModeRefusesOnThisSystem) {
  // The request is opened before the system is checked: a missing file gives the open error, and
  // only a readable request gets as far as the Windows-only refusal below.
  EXPECT_EQ(run({"--elevated", "--request", toUtf8(dir.path() / "missing.json")}), 5);
  EXPECT_TRUE(err.str().starts_with("brixupdate-apply: can't open ")) << err.str();

  err.str("");
  auto const request = requestFile(false);
  // A pid is passed here so that the empty wait list further down means something: the refusal
  // comes before any waiting.
  EXPECT_EQ(run({"--elevated", "--request", toUtf8(request), "--pid", "4242"}), 5);
  EXPECT_EQ(err.str(), "brixupdate-apply: refusing to run elevated: elevated updates are Windows only; " +
                           toUtf8(prefix / "bin") + " needs an administrator\n");
  EXPECT_FALSE(std::filesystem::exists(prefix)) << "no log file, nothing written";
  EXPECT_TRUE(host.waits.empty());
  EXPECT_EQ(out.str(), "");
}

TEST_F(EntryFixture, ABrokenRequestIsRefused) {
  talvoro::testing::writeFile(dir.path() / "request.json", "{\"brixupdate_request\": 2}");
  EXPECT_EQ(run({"--wait-elevated", "--request", toUtf8(dir.path() / "request.json")}), 5);
  EXPECT_TRUE(err.str().starts_with("brixupdate-apply: ")) << err.str();
  // The first line feed is also the last character, so the whole error is one line, without the
  // usage text.
  EXPECT_EQ(err.str().find("\n"), err.str().size() - 1);
}

TEST_F(EntryFixture, WaiterModeLogsInTheUsersWorkspace) {
  auto const request = requestFile(false);
  // No elevated installer ran in this test, so after waiting for process 777 the waiter reports a
  // failure. Its log and the outcome file go to the user's folder named in the request, not to the
  // install.
  EXPECT_EQ(run({"--wait-elevated", "--request", toUtf8(request), "--elevated-pid", "777", "--elevated-started", "5"}),
            2);
  ASSERT_FALSE(host.waits.empty());
  EXPECT_EQ(host.waits[0].first, (ProcessIdentity{777, 5}));
  auto const logs = logsIn(dir.path() / "user" / "logs");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(isLogName(logs[0], "0123456789abcdef", "waiter")) << logs[0];
  EXPECT_TRUE(talvoro::testing::readFile(logs[0]).ends_with(" finished: failed\n"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "user" / ("outcome-" + std::string(kId) + ".json")));
}

// The real program, as the main program starts it.
struct Ran {
  // Stays -1 if the program couldn't be started or was ended by a signal, a value no normal exit
  // can give.
  int status = -1;
  std::string out;
};

Ran runBinary(std::string const& args) {
  Ran ran;
  // The pipe carries standard output only, so errors are merged into it. The shell splits args at
  // spaces, so an argument can't contain one without quotes.
  std::string const command = std::string(BRIXUPDATE_APPLY_BINARY) + " " + args + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return ran;
  char buffer[4096];
  while (std::size_t const n = std::fread(buffer, 1, sizeof buffer, pipe)) ran.out.append(buffer, n);
  // The output is read to its end before the close, which waits for the program; closing earlier
  // could cut off its writes and change its status. The result is a wait status and has to be
  // unpacked to get the exit code.
  int const status = ::pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

TEST(Binary, VersionAndAUsageError) {
  auto version = runBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "brixupdate-apply 0.1.0\n");

  // The folder needn't exist, since the bad pid ends the run while the arguments are read.
  auto wrong = runBinary("--work /tmp/x/.brixupdate --id 0123456789abcdef --pid 12x");
  EXPECT_EQ(wrong.status, 64);
  EXPECT_EQ(wrong.out, usageWithProblem("--pid needs a number"));
}

}  // namespace
}  // namespace brixupdate::apply
