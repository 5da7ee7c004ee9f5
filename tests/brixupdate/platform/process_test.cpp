#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/platform/Process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using brixupdate::ErrorCode;
using brixupdate::LaunchSpec;
using brixupdate::Process;
using brixupdate::ProcessIdentity;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;

namespace {

Process startShell(std::string const& script, std::vector<std::pair<std::string, std::string>> env = {},
                   fs::path cwd = {}, bool detach = false) {
  LaunchSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", script};
  spec.env = std::move(env);
  spec.cwd = std::move(cwd);
  spec.detach = detach;
  auto started = Process::start(spec);
  if (!started.ok()) throw std::runtime_error(started.error().message);
  return std::move(started.value());
}

std::vector<std::string> linesOf(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Process, CurrentProcessAndExecutable) {
  auto const self = brixupdate::currentProcess();
  EXPECT_EQ(self.pid, ::getpid());
  auto const now = static_cast<std::uint64_t>(std::time(nullptr));
  EXPECT_GT(self.started, 0u);
  EXPECT_LE(self.started, now + 1);
  EXPECT_GT(self.started + 24 * 3600, now);
  EXPECT_EQ(brixupdate::currentExecutable(), fs::canonical("/proc/self/exe"));
}

TEST(Process, TakeEnvironmentRemovesTheVariable) {
  ::setenv("BRIXUPDATE_TEST_TAKE", "a1", 1);
  EXPECT_EQ(brixupdate::takeEnvironment("BRIXUPDATE_TEST_TAKE"), std::optional<std::string>("a1"));
  EXPECT_EQ(::getenv("BRIXUPDATE_TEST_TAKE"), nullptr);
  EXPECT_EQ(brixupdate::takeEnvironment("BRIXUPDATE_TEST_TAKE"), std::nullopt);
}

TEST(Process, ExitStatuses) {
  struct Case {
    char const* script;
    int status;
  } const cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -9 $$", 137}, {"kill -15 $$", 143}};
  for (auto const& c : cases) {
    auto child = startShell(c.script);
    EXPECT_EQ(child.wait(10000ms), std::optional<int>(c.status)) << c.script;
    EXPECT_EQ(child.exitCode(), std::optional<int>(c.status));
  }
  auto sleeper = startShell("exec sleep 30");
  EXPECT_EQ(sleeper.exitCode(), std::nullopt);
  EXPECT_EQ(sleeper.wait(0ms), std::nullopt);
  sleeper.terminate();
  EXPECT_EQ(sleeper.wait(10000ms), std::optional<int>(137));
}

TEST(Process, AStartThatFailsIsLaunchFailed) {
  TempDir dir;
  talvoro::testing::writeFile(dir / "not-executable", "#!/bin/sh\n");
  struct Case {
    fs::path program;
  } const cases[] = {{dir / "missing"}, {dir / "not-executable"}, {dir.path()}};
  for (auto const& c : cases) {
    LaunchSpec spec;
    spec.program = c.program;
    auto const started = Process::start(spec);
    ASSERT_FALSE(started.ok()) << c.program;
    EXPECT_EQ(started.error().code, ErrorCode::launchFailed);
    EXPECT_TRUE(started.error().message.starts_with("can't start " + c.program.string() + ": "))
        << started.error().message;
  }
}

TEST(Process, EnvironmentPairsReplaceInheritedVariables) {
  TempDir dir;
  LaunchSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "env > \"$1\"", "sh", (dir / "env").string()};
  spec.env = {{"BRIXUPDATE_RELAUNCH", "0123456789abcdef"}};
  ::setenv("BRIXUPDATE_RELAUNCH", "inherited", 1);
  ::setenv("BRIXUPDATE_TEST_KEPT", "kept", 1);
  auto started = Process::start(spec);
  ::unsetenv("BRIXUPDATE_RELAUNCH");
  ::unsetenv("BRIXUPDATE_TEST_KEPT");
  ASSERT_TRUE(started.ok());
  EXPECT_EQ(started.value().wait(10000ms), std::optional<int>(0));
  auto const lines = linesOf(readFile(dir / "env"));
  auto const relaunch = std::count_if(lines.begin(), lines.end(),
                                      [](auto const& l) { return l.starts_with("BRIXUPDATE_RELAUNCH="); });
  EXPECT_EQ(relaunch, 1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "BRIXUPDATE_RELAUNCH=0123456789abcdef"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "BRIXUPDATE_TEST_KEPT=kept"), lines.end());
}

TEST(Process, TheChildInheritsOnlyStandardDescriptors) {
  // Descriptors some library opened without close-on-exec.
  int const leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(leaked, 0);
  ASSERT_EQ(::dup2(leaked, 47), 47);
  ASSERT_EQ(::dup2(leaked, 63), 63);
  ::close(leaked);
  std::string const script = "if [ -e /proc/$$/fd/47 ] || [ -e /proc/$$/fd/63 ]; then exit 1; fi; exit 0";

  // A plain spawn hands them on; the check below would see that.
  char const* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t plain = 0;
  ASSERT_EQ(::posix_spawn(&plain, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(plain, &status, 0), plain);
  EXPECT_EQ(WEXITSTATUS(status), 1);

  auto child = startShell(script);
  ::close(47);
  ::close(63);
  EXPECT_EQ(child.wait(10000ms), std::optional<int>(0));
}

TEST(Process, WorkingFolderAndDetachedSession) {
  TempDir dir;
  LaunchSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", "pwd > out; exec sleep 30"};
  spec.cwd = dir.path();
  spec.detach = true;
  auto started = Process::start(spec);
  ASSERT_TRUE(started.ok());
  Process child = std::move(started.value());
  EXPECT_EQ(started.value().pid(), 0);
  EXPECT_EQ(::getsid(child.pid()), child.pid());
  // The shell makes the file before pwd writes into it: wait for the line.
  for (int i = 0; i < 500 && !readFile(dir / "out").ends_with("\n"); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readFile(dir / "out"), fs::canonical(dir.path()).string() + "\n");
  child.terminate();
  EXPECT_EQ(child.wait(10000ms), std::optional<int>(137));

  auto attached = startShell("exec sleep 30");
  EXPECT_EQ(::getsid(attached.pid()), ::getsid(0));
  attached.terminate();
  attached.wait(10000ms);
}

TEST(Process, WaitForExit) {
  auto running = startShell("exec sleep 30");
  auto const identity = running.identity();
  EXPECT_EQ(identity.pid, running.pid());
  EXPECT_GT(identity.started, 0u);

  auto const start = std::chrono::steady_clock::now();
  EXPECT_FALSE(brixupdate::waitForExit(identity, 0ms));
  EXPECT_FALSE(brixupdate::waitForExit({identity.pid, 0}, 0ms));
  EXPECT_FALSE(brixupdate::waitForExit(identity, 120ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

  // The identifier now names a process that started in another second.
  EXPECT_TRUE(brixupdate::waitForExit({identity.pid, identity.started - 5}, 10000ms));

  // Ended but not yet waited for by its parent: ended.
  running.terminate();
  EXPECT_TRUE(brixupdate::waitForExit(identity, 10000ms));
  EXPECT_TRUE(brixupdate::waitForExit({identity.pid, 0}, 10000ms));
  EXPECT_EQ(running.wait(10000ms), std::optional<int>(137));
  EXPECT_TRUE(brixupdate::waitForExit(identity, 10000ms));

  // Identifiers that name no single process are never taken as ended.
  for (std::int32_t pid : {0, -1}) EXPECT_FALSE(brixupdate::waitForExit({pid, 0}, 0ms)) << pid;
}

TEST(Process, AProcessMovedFromOrAlreadyWaitedForIsNeverSignalled) {
  auto child = startShell("exit 0");
  ASSERT_EQ(child.wait(10000ms), std::optional<int>(0));
  child.terminate();  // its identifier may belong to another process now
  Process moved = std::move(child);
  EXPECT_EQ(child.pid(), 0);
  EXPECT_EQ(child.exitCode(), std::nullopt);
  EXPECT_EQ(child.wait(0ms), std::nullopt);
  child.terminate();  // must not signal this process group
  EXPECT_EQ(moved.exitCode(), std::optional<int>(0));
}

TEST(Process, ProcessesRunningFromAFolder) {
  TempDir dir;
  brixupdate::LocalFileSystem files;
  ASSERT_TRUE(files.copyFile("/bin/sleep", dir / "Talvoro.app" / "bin" / "talvoro").ok());
  ASSERT_TRUE(files.copyFile("/bin/sleep", dir / "Talvoro.app2" / "x").ok());
  LaunchSpec inside;
  inside.program = dir / "Talvoro.app" / "bin" / "talvoro";
  inside.args = {"30"};
  LaunchSpec beside;
  beside.program = dir / "Talvoro.app2" / "x";
  beside.args = {"30"};
  auto in = Process::start(inside);
  auto out = Process::start(beside);
  ASSERT_TRUE(in.ok()) << in.error().message;
  ASSERT_TRUE(out.ok()) << out.error().message;

  struct Case {
    fs::path folder;
    bool hasInside;
    bool hasBeside;
  } const cases[] = {
      {dir / "Talvoro.app", true, false},
      {dir / "Talvoro.app" / "", true, false},
      {dir / "Talvoro.app" / "bin" / ".." / "bin", true, false},
      {dir / "talvoro.app", false, false},
      {dir / "Talvoro.app2", false, true},
      {dir / "Talvoro.app" / "bin" / "talvoro", false, false},
  };
  for (auto const& c : cases) {
    auto const pids = brixupdate::processesRunningFrom(c.folder);
    auto const has = [&](std::int32_t pid) { return std::find(pids.begin(), pids.end(), pid) != pids.end(); };
    EXPECT_EQ(has(in.value().pid()), c.hasInside) << c.folder;
    EXPECT_EQ(has(out.value().pid()), c.hasBeside) << c.folder;
    EXPECT_FALSE(has(::getpid()));
  }
  // Never the caller itself, even for its own folder.
  auto const own = brixupdate::processesRunningFrom(brixupdate::currentExecutable().parent_path());
  EXPECT_EQ(std::find(own.begin(), own.end(), ::getpid()), own.end());

  in.value().terminate();
  out.value().terminate();
  in.value().wait(10000ms);
  out.value().wait(10000ms);
}

}  // namespace
