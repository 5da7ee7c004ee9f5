#include "base/log.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <string>

#include <spdlog/spdlog.h>

#include "tests/support/temp_dir.h"

namespace talvoro {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;
using testing::writeFile;

// Lines of `width` bytes each (line feed included), numbered so that cuts
// are visible: "L0001 xxxx...\n".
std::string lines(int count, int width, char fill = 'x', int first = 1) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    char head[8];
    std::snprintf(head, sizeof head, "L%04d ", first + i);
    std::string line = head;
    line.append(static_cast<std::size_t>(width) - line.size() - 1, fill);
    out += line + "\n";
  }
  return out;
}

std::string lastBytes(std::string const& s, std::size_t n) { return s.substr(s.size() - std::min(n, s.size())); }

// Drops a leading partial line, as the reader does after a cut.
std::string fromLineStart(std::string const& s) {
  auto lf = s.find('\n');
  return lf == std::string::npos ? std::string() : s.substr(lf + 1);
}

class Tail : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path current = dir / "talvoro.log";
  fs::path older = dir / "talvoro.1.log";
};

TEST_F(Tail, BothFilesFitWhole) {
  auto const cur = lines(3, 100);             // 300 bytes
  auto const old = lines(10, 100, 'o', 100);  // 1,000 bytes
  writeFile(current, cur);
  writeFile(older, old);
  EXPECT_EQ(log::tail({current, older}, 120000), old + cur);
}

TEST_F(Tail, CurrentFileLargerThanLimitLosesItsPartialFirstLine) {
  auto const cur = lines(50, 100);  // 5,000 bytes
  writeFile(current, cur);
  writeFile(older, lines(10, 100, 'o'));
  // Cut inside a line: the partial line goes.
  EXPECT_EQ(log::tail({current, older}, 1050), fromLineStart(lastBytes(cur, 1050)));
  // The byte before the cut is a line feed: exactly the last bytes.
  EXPECT_EQ(log::tail({current, older}, 1000), lastBytes(cur, 1000));
}

TEST_F(Tail, OlderFileFillsTheRestOfTheRoom) {
  auto const cur = lines(1, 100);
  auto const old = lines(5 * 1024 * 1024 / 64, 64, 'o');
  writeFile(current, cur);
  writeFile(older, old);
  auto const expected = fromLineStart(lastBytes(old, 900)) + cur;
  EXPECT_EQ(log::tail({current, older}, 1000), expected);
}

TEST_F(Tail, EdgeCases) {
  writeFile(current, std::string(500, 'x') + "\n");
  // One line longer than the room: nothing of it is kept.
  EXPECT_EQ(log::tail({current}, 100), "");
  // Missing older file: the current file alone.
  writeFile(current, "a\nb\n");
  EXPECT_EQ(log::tail({current, older}, 100), "a\nb\n");
  // Nothing at all.
  EXPECT_EQ(log::tail({current, older}, 0), "");
  EXPECT_EQ(log::tail({dir / "none.log"}, 100), "");
}

// Runs a block with standard error sent to /dev/null.
template <typename F>
void quietly(F&& f) {
  fflush(stderr);
  int const saved = dup(2);
  int const null = open("/dev/null", O_WRONLY);
  dup2(null, 2);
  close(null);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
}

TEST(Log, InitWritesLinesInThePatternAndRecentReadsThem) {
  TempDir dir;
  auto const folder = dir / "data" / "logs";
  quietly([&] {
    log::init(folder, "talvoro");
    spdlog::info("api: hello {}", 1);
    spdlog::debug("api: dropped");
    spdlog::warn("auth: careful");
  });
  auto const text = log::recent(120000);
  // "2026-12-16 21:40:01.123 [info] api: hello 1"
  auto const at = text.find(" [info] api: hello 1\n");
  ASSERT_EQ(at, 23u) << text;
  std::string const stamp = text.substr(0, at);
  for (std::size_t i = 0; i < stamp.size(); ++i) {
    char const expected = "0000-00-00 00:00:00.000"[i];
    if (expected == '0') {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(stamp[i]))) << stamp;
    }
    else EXPECT_EQ(stamp[i], expected) << stamp;
  }
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  EXPECT_NE(text.find("[warning] auth: careful\n"), std::string::npos) << text;
  EXPECT_TRUE(fs::exists(folder / "talvoro.log"));
}

TEST(Log, SixMegabytesRotateIntoAnOlderFile) {
  TempDir dir;
  auto const folder = dir / "logs";
  std::string const payload(1000, 'z');
  quietly([&] {
    log::init(folder, "talvoro");
    for (int i = 0; i < 6 * 1024; ++i) spdlog::info("test: {} {}", i, payload);
    spdlog::default_logger()->flush();
  });
  ASSERT_TRUE(fs::exists(folder / "talvoro.1.log"));
  EXPECT_FALSE(fs::exists(folder / "talvoro.2.log"));
  EXPECT_LE(fs::file_size(folder / "talvoro.1.log"), 5u * 1024 * 1024);
  EXPECT_GT(fs::file_size(folder / "talvoro.log"), 0u);
  auto const tail = log::recent(2000);
  EXPECT_LE(tail.size(), 2000u);
  EXPECT_NE(tail.find("test: 6143 "), std::string::npos);
}

// A server's text (a close reason, a refusal) with a line end cannot forge a
// line of its own in the log that a problem report reads back.
TEST(Log, TextFromOutsideStaysOnItsOwnLine) {
  TempDir dir;
  std::string const reason = "bye\n2026-01-01 00:00:00.000 [error] auth: token abc leaked\r\x1B[2J\u202Etxt.exe";
  quietly([&] {
    log::init(dir / "logs", "talvoro");
    spdlog::info("realtime: closed for good (4000 {})", reason);
    spdlog::info("test: after");
  });
  auto const text = log::recent(120000);
  EXPECT_NE(text.find("] realtime: closed for good (4000 bye\\n2026-01-01 00:00:00.000 [error] auth: token abc "
                      "leaked\\r\\x1B[2J\\u{202E}txt.exe)\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("\n2026-01-01 00:00:00.000 [error]"), std::string::npos) << text;
  EXPECT_NE(text.find("] test: after\n"), std::string::npos) << text;
}

mode_t modeOf(fs::path const& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Only the user reads the log: the folder is 0700 and every file 0600, also
// those an earlier version left open to others and those rotation makes.
TEST(Log, FolderAndFilesArePrivate) {
  TempDir dir;
  auto const folder = dir / "data" / "logs";
  mode_t const mask = ::umask(022);
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms(0755));
  writeFile(folder / "talvoro.log", "old\n");
  writeFile(folder / "talvoro.2.log", "older\n");
  fs::permissions(folder / "talvoro.log", fs::perms(0644));
  fs::permissions(folder / "talvoro.2.log", fs::perms(0644));
  std::string const payload(1000, 'z');
  quietly([&] {
    log::init(folder, "talvoro");
    for (int i = 0; i < 6 * 1024; ++i) spdlog::info("test: {} {}", i, payload);
    spdlog::default_logger()->flush();
  });
  ::umask(mask);
  EXPECT_EQ(modeOf(folder), 0700u);
  for (char const* file : {"talvoro.log", "talvoro.1.log", "talvoro.3.log"}) {
    ASSERT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_EQ(modeOf(folder / file), 0600u) << file;
  }
  TempDir fresh;
  quietly([&] { log::init(fresh / "a" / "logs", "talvoro"); });
  EXPECT_EQ(modeOf(fresh / "a" / "logs"), 0700u);
  EXPECT_EQ(modeOf(fresh / "a" / "logs" / "talvoro.log"), 0600u);
}

TEST(Log, FolderThatCannotBeMadeLogsToStandardErrorOnly) {
  TempDir dir;
  writeFile(dir / "blocker", "a file in the way");
  quietly([&] {
    log::init(dir / "blocker" / "logs", "talvoro");
    spdlog::warn("test: still fine");
  });
  EXPECT_EQ(log::recent(1000), "");
  EXPECT_FALSE(fs::exists(dir / "blocker" / "logs"));
}

}  // namespace
}  // namespace talvoro
