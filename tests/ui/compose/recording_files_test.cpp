// Recordings live in a folder of the run that only this user can enter.
#include "ui/compose/recording_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <vector>

#include "tests/support/temp_dir.h"

namespace talvoro::ui {
namespace {

// lstat does not follow a symbolic link, so a link to a folder would not pass for a folder. When
// the call fails the test is marked as failed and the zeroed mode comes back.
mode_t modeOf(std::filesystem::path const& path) {
  struct stat info{};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0);
  return info.st_mode;
}

TEST(RecordingFiles, FolderIsPrivateFreshAndUnguessable) {
  testing::TempDir base;
  auto const first = makePrivateFolder(base.path());
  auto const second = makePrivateFolder(base.path());
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_NE(first.value(), second.value());
  EXPECT_EQ(first.value().parent_path(), base.path());
  EXPECT_TRUE(S_ISDIR(modeOf(first.value())));
  // The mask takes off the file type bits and leaves the permissions: 040700 & 0777 is 0700, which
  // is the owner alone.
  EXPECT_EQ(modeOf(first.value()) & 0777, 0700u);
}

TEST(RecordingFiles, FolderThatCannotBeMadeIsAnError) {
  // The parent does not exist either, and the error has to come back as a value with its text for
  // the user.
  auto const folder = makePrivateFolder("/nonexistent/folder");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "Couldn't create the recording file");
}

TEST(RecordingFiles, NamesKeepTheirPatternInsideTheRunsFolder) {
  EXPECT_EQ(recordingFile("/r", "talvoro-comment", 1700000000123456), "/r/talvoro-comment-1700000000123456.opus");
  WallTime const stamp{std::chrono::microseconds(1700000000123456)};
  auto const a = newRecordingPath("talvoro-recording", stamp);
  ASSERT_TRUE(a);
  // Both calls have to name the same folder: the run has one, made on first need and then kept.
  EXPECT_EQ(a.value().parent_path(), recordingFolder().value());
  EXPECT_EQ(modeOf(a.value().parent_path()) & 0777, 0700u);
  EXPECT_EQ(a.value().filename(), "talvoro-recording-1700000000123456.opus") << "stamped by the clock it is given";
  // A folder removed meanwhile (a temporary-folder cleaner) is made again.
  std::filesystem::remove_all(recordingFolder().value());
  auto const b = newRecordingPath("talvoro-message", stamp);
  ASSERT_TRUE(b);
  EXPECT_TRUE(std::filesystem::is_directory(b.value().parent_path()));
  std::filesystem::remove_all(b.value().parent_path());
}

// A clock that stands still (or is set back) gave a second recording the
// name of the first, which may still be kept for its upload.
TEST(RecordingFiles, TwoRecordingsInOneTickOrAfterTheClockWentBackNeverShareAFile) {
  // This stamp is later than the one in the test before, so a last stamp remembered from there
  // cannot shift the names expected here.
  WallTime const stamp{std::chrono::microseconds(1800000000000000)};
  std::vector<std::filesystem::path> names;
  for (WallTime when : {stamp, stamp, stamp - std::chrono::hours(1), stamp + std::chrono::seconds(1)}) {
    auto const path = newRecordingPath("talvoro-recording", when);
    ASSERT_TRUE(path);
    // Only the file name is compared, because the folder's own name differs from run to run.
    names.push_back(path.value().filename());
  }
  // Each stamp that is not above the last one used becomes the last one plus one. The repeat gives
  // 1800000000000001, the hour back gives 1800000000000002, and the second ahead is above both and
  // is taken as it is.
  EXPECT_EQ(names, (std::vector<std::filesystem::path>{"talvoro-recording-1800000000000000.opus",
                                                       "talvoro-recording-1800000000000001.opus",
                                                       "talvoro-recording-1800000000000002.opus",
                                                       "talvoro-recording-1800000001000000.opus"}));
  // The folder is kept for the run, so it has to go here. Otherwise the next test could be handed
  // this one and not a new one under its own TMPDIR.
  removeRecordingFolder();
}

TEST(RecordingFiles, TheRunsFolderIsRemovedWithWhatItHolds) {
  testing::TempDir temp;
  ASSERT_EQ(::setenv("TMPDIR", temp.path().c_str(), 1), 0);
  // The stamp is the clock's epoch, far behind those used above. The name it leads to does not
  // matter here, only the folder.
  auto const recording = newRecordingPath("talvoro-recording", WallTime{});
  ASSERT_TRUE(recording);
  std::ofstream(recording.value()) << "OggS";
  removeRecordingFolder();
  // The folder itself has to be gone, not just the recording in it.
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  removeRecordingFolder();  // nothing left to remove
  // The next recording makes a folder again.
  auto const next = newRecordingPath("talvoro-recording", WallTime{});
  ASSERT_TRUE(next);
  EXPECT_TRUE(std::filesystem::is_directory(next.value().parent_path()));
  removeRecordingFolder();
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
  ::unsetenv("TMPDIR");
}

TEST(RecordingFiles, RemovingAMissingFileIsFine) {
  testing::TempDir dir;
  auto const file = dir.path() / "x.opus";
  std::ofstream(file) << "x";
  removeQuietly(file);
  EXPECT_FALSE(std::filesystem::exists(file));
  removeQuietly(file);
  // An empty path is what a clip without a file has, and removing it must not throw.
  removeQuietly({});
  // The two-byte letters have to come through unchanged as UTF-8.
  EXPECT_EQ(toUtf8(std::filesystem::path("/tmp/\xc3\xa9t\xc3\xa9.opus")), "/tmp/\xc3\xa9t\xc3\xa9.opus");
}

}  // namespace
}  // namespace talvoro::ui
