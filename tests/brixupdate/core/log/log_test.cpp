/*
 * Checks the log's time stamps and how FileLog treats its file: it makes missing folders, replaces
 * an old regular file and refuses a symbolic link. Where no file can be opened, writing must still
 * work without one. The tests read the file back and use isStampedLine to check stamp, message and
 * line end together.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "brixupdate/src/core/Log.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

using namespace std::chrono;

sys_time<milliseconds> at(int y, unsigned mo, unsigned d, int h, int mi, int s, int ms) {
  return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} + milliseconds{ms};
}

TEST(LogStamp, Formats) {
  struct Row {
    system_clock::time_point when;
    char const* stamp;
  };
  // The second row is 59.9996 seconds into its minute. The stamp cuts to whole milliseconds and
  // gives 59.999; rounding would carry it into the year 2000.
  for (auto const& row : {
           Row{at(2026, 1, 31, 9, 15, 2, 47), "2026-01-31T09:15:02.047Z "},
           Row{at(1999, 12, 31, 23, 59, 59, 0) + microseconds(999600), "1999-12-31T23:59:59.999Z "},
           Row{at(2030, 6, 1, 0, 0, 0, 0), "2030-06-01T00:00:00.000Z "},
       }) {
    EXPECT_EQ(logStamp(row.when), row.stamp);
  }
  EXPECT_EQ(logStamp(system_clock::now()).size(), 25u);
}

// A line is 25 characters of stamp (24 and a blank), the message and a newline. The length is
// tested first, which keeps the fixed offsets 10 and 23 in range.
bool isStampedLine(std::string const& line, std::string const& message) {
  return line.size() == 25 + message.size() + 1 && line[10] == 'T' && line.substr(23, 2) == "Z " &&
         line.substr(25, message.size()) == message && line.back() == '\n';
}

TEST(FileLog, MakesTheFolderAndWritesStampedLines) {
  talvoro::testing::TempDir dir;
  auto const file = dir.path() / "logs" / "deeper" / "run-apply.log";
  std::string text;
  {
    FileLog log(file);
    EXPECT_TRUE(log.hasFile());
    auto fn = log.fn();
    fn("swapping 12 entries");
    FileLog moved = std::move(log);  // the callback stays valid
    fn("");
    moved.write("two\nlines");
  }
  text = talvoro::testing::readFile(file);
  auto const first = text.find('\n') + 1;
  auto const second = text.find('\n', first) + 1;
  EXPECT_TRUE(isStampedLine(text.substr(0, first), "swapping 12 entries")) << text;
  EXPECT_TRUE(isStampedLine(text.substr(first, second - first), "")) << text;
  // A newline inside a message is kept as it is, so both of its lines share one stamp.
  EXPECT_TRUE(isStampedLine(text.substr(second), "two\nlines")) << text;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST(FileLog, ReplacesAnOldFile) {
  talvoro::testing::TempDir dir;
  auto const file = dir.path() / "x.log";
  talvoro::testing::writeFile(file, "old content that is long\n");
  {
    FileLog log(file);
    log.write("new");
  }
  EXPECT_TRUE(isStampedLine(talvoro::testing::readFile(file), "new"));
}

TEST(FileLog, WithoutAFileStillRuns) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into a read-only folder";
  talvoro::testing::TempDir dir;
  auto const locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  // Without write permission for the owner, the logs folder can't be created in here.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  FileLog log(locked / "logs" / "x.log");
  EXPECT_FALSE(log.hasFile());
  log.write("only on standard error");
  EXPECT_FALSE(std::filesystem::exists(locked / "logs"));
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

TEST(FileLog, AFileInPlaceOfTheFolderMeansNoFile) {
  talvoro::testing::TempDir dir;
  talvoro::testing::writeFile(dir.path() / "logs", "not a folder");
  FileLog log(dir.path() / "logs" / "x.log");
  EXPECT_FALSE(log.hasFile());
  log.write("only on standard error");
}

TEST(FileLog, DoesNotFollowALinkAtTheFile) {
  talvoro::testing::TempDir dir;
  talvoro::testing::writeFile(dir.path() / "precious", "keep");
  std::filesystem::create_symlink(dir.path() / "precious", dir.path() / "x.log");
  // Opening through the link would wipe precious, since old content is replaced, so the log has to
  // go without a file instead.
  FileLog log(dir.path() / "x.log");
  EXPECT_FALSE(log.hasFile());
  log.write("elsewhere");
  EXPECT_EQ(talvoro::testing::readFile(dir.path() / "precious"), "keep");
}

}  // namespace
}  // namespace brixupdate
