/*
 * Exercises NativeFile against real files in temporary folders: which open modes refuse an
 * existing file or a link, how permissions are set, how streamed and offset reads differ, and who
 * owns the descriptor after a move. Some checks use raw system calls such as stat and fcntl, so
 * they don't depend on what NativeFile reports about itself.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <string>

#include "brixupdate/src/platform/NativeFile.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using brixupdate::ErrorCode;
using brixupdate::NativeFile;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;
using talvoro::testing::writeFile;

namespace {

// Returns a view, not a copy, so `text` must outlive the use. A temporary passed within the same
// call expression lives long enough.
std::span<std::uint8_t const> bytesOf(std::string const& text) {
  return {reinterpret_cast<std::uint8_t const*>(text.data()), text.size()};
}

TEST(NativeFile, CreateModesRefuseWhatTheyMustNotTouch) {
  TempDir dir;
  writeFile(dir / "existing", "old");
  writeFile(dir / "target", "untouched");
  fs::create_symlink(dir / "target", dir / "link");
  // `code` is compared only in rows where `ok` is false. The rows share one folder and run in
  // order, so a row sees what earlier ones did to the files.
  struct Case {
    char const* name;
    NativeFile::Mode mode;
    bool ok;
    ErrorCode code;
  } const cases[] = {
      {"existing", NativeFile::Mode::createNew, false, ErrorCode::io},
      {"link", NativeFile::Mode::createNew, false, ErrorCode::io},
      {"link", NativeFile::Mode::createOrTruncate, false, ErrorCode::io},
      {"existing", NativeFile::Mode::createOrTruncate, true, ErrorCode::io},
      {"fresh", NativeFile::Mode::createNew, true, ErrorCode::io},
      {"missing", NativeFile::Mode::readOnly, false, ErrorCode::notFound},
      {"missing", NativeFile::Mode::readRandom, false, ErrorCode::notFound},
  };
  for (auto const& c : cases) {
    auto const path = dir / c.name;
    auto const opened = NativeFile::open(path, c.mode, 0600);
    ASSERT_EQ(opened.ok(), c.ok) << c.name << " " << static_cast<int>(c.mode);
    if (c.ok) continue;
    EXPECT_EQ(opened.error().code, c.code) << c.name;
    bool const creating = c.mode == NativeFile::Mode::createNew || c.mode == NativeFile::Mode::createOrTruncate;
    EXPECT_TRUE(opened.error().message.starts_with((creating ? "can't create " : "can't open ") + path.string() + ": "))
        << opened.error().message;
  }
  // Both create modes were tried on the link, so unchanged content shows that neither wrote
  // through it.
  EXPECT_EQ(readFile(dir / "target"), "untouched");
  // Emptied by the createOrTruncate row, after createNew had refused the same file.
  EXPECT_EQ(readFile(dir / "existing"), "");
}

TEST(NativeFile, CreatedPermissionsIgnoreTheUmask) {
  TempDir dir;
  // This mask would strip every permission bit from a new file. It is restored right after the
  // open and before the first assertion, so a failure can't leave it set for the process.
  mode_t const old = ::umask(0777);
  auto opened = NativeFile::open(dir / "f", NativeFile::Mode::createNew, 0751);
  ::umask(old);
  ASSERT_TRUE(opened.ok());
  struct stat st {};
  ASSERT_EQ(::stat((dir / "f").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
}

TEST(NativeFile, WritesReadsAndReadsAtOffsets) {
  TempDir dir;
  auto const path = dir / "data";
  {
    auto opened = NativeFile::open(path, NativeFile::Mode::createOrTruncate, 0644);
    ASSERT_TRUE(opened.ok());
    NativeFile file = std::move(opened.value());
    ASSERT_TRUE(file.write(bytesOf("0123456789")).ok());
    ASSERT_TRUE(file.write({}).ok());
    ASSERT_TRUE(file.flush().ok());
    EXPECT_EQ(file.size().value(), 10u);
  }
  auto opened = NativeFile::open(path, NativeFile::Mode::readRandom, 0);
  ASSERT_TRUE(opened.ok());
  NativeFile file = std::move(opened.value());

  std::array<std::uint8_t, 4> four{};
  ASSERT_TRUE(file.readAt(3, four).ok());
  EXPECT_EQ(std::string(four.begin(), four.end()), "3456");
  // 6 + 4 = 10 ends exactly at the end of the file and still succeeds.
  ASSERT_TRUE(file.readAt(6, four).ok());
  EXPECT_EQ(std::string(four.begin(), four.end()), "6789");
  // An empty read succeeds even at offset 100 of a 10-byte file.
  EXPECT_TRUE(file.readAt(100, std::span<std::uint8_t>()).ok());

  std::array<std::uint8_t, 10> ten{};
  // Bytes 6 to 15 are wanted but the file ends after 9. readAt fails on a short read, while read
  // below returns the count it got.
  auto const pastEnd = file.readAt(10 - 4, ten);
  ASSERT_FALSE(pastEnd.ok());
  EXPECT_EQ(pastEnd.error().code, ErrorCode::corruptPackage);
  EXPECT_EQ(pastEnd.error().message, "unexpected end of " + path.string());

  // readAt leaves the position alone; read streams from it.
  std::array<std::uint8_t, 16> all{};
  auto const got = file.read(all);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value(), 10u);
  EXPECT_EQ(file.read(all).value(), 0u);
}

TEST(NativeFile, MovesCarryTheDescriptorAndPath) {
  TempDir dir;
  auto a = NativeFile::open(dir / "a", NativeFile::Mode::createNew, 0644);
  auto b = NativeFile::open(dir / "b", NativeFile::Mode::createNew, 0644);
  ASSERT_TRUE(a.ok() && b.ok());
  // Kept as a plain number, because the move resets the source's descriptor to -1.
  int const fdA = a.value().descriptor();
  NativeFile moved = std::move(a.value());
  EXPECT_EQ(moved.descriptor(), fdA);
  EXPECT_EQ(moved.path(), dir / "a");
  EXPECT_EQ(a.value().descriptor(), -1);
  EXPECT_TRUE(a.value().path().empty());

  int const fdB = b.value().descriptor();
  b.value() = std::move(moved);  // closes b's own descriptor
  EXPECT_EQ(b.value().descriptor(), fdA);
  // fcntl fails on a closed descriptor. Nothing may be opened between the close and this check,
  // since the system could hand out the same number again.
  EXPECT_EQ(::fcntl(fdB, F_GETFD), -1);
  b.value().close();
  // A second close must do nothing.
  b.value().close();
  EXPECT_EQ(b.value().descriptor(), -1);
  EXPECT_EQ(::fcntl(fdA, F_GETFD), -1);
}

}  // namespace
