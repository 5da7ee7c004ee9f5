// Opening the default browser: the call hands the address to xdg-open and
// returns while it runs; its failure still reaches the GUI thread, and the
// process is reaped. xdg-open is a script of the test's own, first on PATH,
// held until the test gives it the status to end with.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "kit/platform_helpers.h"
#include "tests/kit/gui_app.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kit {
namespace {

using kit::testing::pumpUntil;
using talvoro::testing::readFile;
using talvoro::testing::waitUntil;

class FakeOpener {
 public:
  // Without `installed`, PATH holds no xdg-open at all.
  explicit FakeOpener(bool installed = true) : savedPath(std::getenv("PATH") ? std::getenv("PATH") : "") {
    if (installed) {
      auto const script = dir / "xdg-open";
      std::ofstream(script) << "#!/bin/sh\n"
                            << "printf '%s' \"$1\" > '" << (dir / "address").string() << "'\n"
                            << "echo $$ > '" << (dir / "pid.new").string() << "'\n"
                            << "mv '" << (dir / "pid.new").string() << "' '" << (dir / "pid").string() << "'\n"
                            << "read status < '" << (dir / "release").string() << "'\n"
                            << "exit \"$status\"\n";
      std::filesystem::permissions(script, std::filesystem::perms::owner_all);
      EXPECT_EQ(mkfifo((dir / "release").c_str(), 0600), 0);
    }
    // Only the fake is found under its name; sh and the tools it uses are
    // found where they are.
    setenv("PATH", (dir.path().string() + (installed ? ":" + savedPath : std::string())).c_str(), 1);
  }
  ~FakeOpener() { setenv("PATH", savedPath.c_str(), 1); }

  // The running script's process, once it has started.
  pid_t pid() {
    if (!waitUntil([&] { return std::filesystem::exists(dir / "pid"); })) return 0;
    return static_cast<pid_t>(std::stol(readFile(dir / "pid")));
  }
  std::string address() { return readFile(dir / "address"); }

  // Lets the script end with `status`.
  void release(int status) {
    int const fd = open((dir / "release").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string const line = std::to_string(status) + "\n";
    EXPECT_EQ(write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(fd);
  }

  // Whether the process is gone, not left a zombie: its /proc entry stays
  // until it is reaped.
  static bool reaped(pid_t pid) {
    return waitUntil([&] { return !std::filesystem::exists("/proc/" + std::to_string(pid)); });
  }

 private:
  talvoro::testing::TempDir dir;
  std::string savedPath;
};

// The call comes back while xdg-open still runs (where it runs the browser
// itself it stays for the browser's life); the failure it ends with later is
// told on the GUI thread, and the process is reaped.
TEST(LaunchBrowserTest, ReturnsWhileItRunsAndTellsALateFailureOnTheGuiThread) {
  FakeOpener opener;
  bool failed = false;
  std::thread::id toldOn;
  ASSERT_TRUE(launchBrowser("https://a.example/x?y=1", [&] {
    failed = true;
    toldOn = std::this_thread::get_id();
  }));
  pid_t const pid = opener.pid();
  ASSERT_GT(pid, 0);
  EXPECT_EQ(opener.address(), "https://a.example/x?y=1");
  EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(pid))) << "still running when the call returned";
  EXPECT_FALSE(failed);

  opener.release(4);  // xdg-open's "the action failed"
  EXPECT_TRUE(pumpUntil([&] { return failed; }));
  EXPECT_EQ(toldOn, std::this_thread::get_id());
  EXPECT_TRUE(FakeOpener::reaped(pid));
}

// A browser that took the address and ended is reaped as well.
TEST(LaunchBrowserTest, AnOpenerThatEndsWellIsReaped) {
  FakeOpener opener;
  ASSERT_TRUE(launchBrowser("https://a.example/", [] {}));
  pid_t const pid = opener.pid();
  ASSERT_GT(pid, 0);
  opener.release(0);
  EXPECT_TRUE(FakeOpener::reaped(pid));
}

// Nothing to start: the call says so itself and starts nothing.
TEST(LaunchBrowserTest, WhatCannotStartIsRefusedAtOnce) {
  {
    FakeOpener missing(false);
    EXPECT_FALSE(launchBrowser("https://a.example/", [] { ADD_FAILURE() << "told twice"; }));
  }
  FakeOpener opener;
  for (char const* address : {"", "-x https://a.example/", "--help"}) {
    EXPECT_FALSE(launchBrowser(address, [] { ADD_FAILURE() << "told twice"; })) << address;
  }
}

}  // namespace
}  // namespace kit
