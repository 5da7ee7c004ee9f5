/*
 * Runs the local file system operations against real temporary folders and checks both the results
 * and what is left on disk. Much of it concerns symbolic links: they are examined, removed or
 * replaced as entries of their own, and a link in the way of a write makes it fail or is replaced,
 * with the target unchanged. Permission cases run as an unprivileged user and are skipped without
 * one. Error messages are mostly compared by their beginning.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "brixupdate/src/install/FileLock.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/platform/NativeFile.h"
#include "tests/brixupdate/install/unprivileged.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using brixupdate::ErrorCode;
using brixupdate::LocalFileSystem;
using talvoro::testing::readFile;
using talvoro::testing::TempDir;
using talvoro::testing::writeFile;

namespace {

mode_t modeOf(fs::path const& path) {
  // Zeroed first, so a failed lstat gives mode 0 besides the reported failure. With lstat a link
  // shows its own mode and not that of its target.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Sets the umask for one scope.
struct Umask {
  // umask returns the previous mask while setting the new one, so a single call does both. The
  // mask applies to the whole process, which is why the destructor puts it back.
  explicit Umask(mode_t mask) : old(::umask(mask)) {}
  ~Umask() { ::umask(old); }
  mode_t old;
};

TEST(LocalFileSystem, ExistsAndIsDirectoryLookAtTheEntryNotALinksTarget) {
  TempDir dir;
  writeFile(dir / "file", "x");
  fs::create_directory(dir / "folder");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_directory_symlink(dir / "folder", dir / "folder-link");
  // A dangling link exists, and a link to a folder is not a directory. A path that runs through a
  // plain file counts as missing.
  struct Case {
    char const* name;
    bool exists;
    bool isDirectory;
  } const cases[] = {
      {"file", true, false},        {"folder", true, true},         {"dangling", true, false},
      {"folder-link", true, false}, {"missing", false, false},      {"file/below", false, false},
  };
  LocalFileSystem files;
  for (auto const& c : cases) {
    EXPECT_EQ(files.exists(dir / c.name), c.exists) << c.name;
    EXPECT_EQ(files.isDirectory(dir / c.name), c.isDirectory) << c.name;
  }
}

TEST(LocalFileSystem, ListGivesBareNamesInByteOrder) {
  TempDir dir;
  LocalFileSystem files;
  fs::create_directory(dir / "empty");
  // An empty folder is a success with no names, distinct from the error for a missing folder.
  auto const empty = files.list(dir / "empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().empty());

  fs::create_directory(dir / "full");
  for (char const* name : {"b", "a.b", "ab", "B", "a", "\xc3\xa9", "_"}) writeFile(dir / "full" / name, "");
  fs::create_directory(dir / "full" / "sub");
  auto const names = files.list(dir / "full");
  ASSERT_TRUE(names.ok()) << names.error().message;
  // Names are compared byte by byte as unsigned values: capital B (0x42) comes before the
  // underscore (0x5f) and the small letters, "a.b" before "ab" because the dot is 0x2e, and the
  // name starting with 0xc3 last. Signed bytes would put that one first.
  EXPECT_EQ(names.value(), (std::vector<std::string>{"B", "_", "a", "a.b", "ab", "b", "sub", "\xc3\xa9"}));

  auto const missing = files.list(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::notFound);
  EXPECT_TRUE(missing.error().message.starts_with("can't list " + (dir / "missing").string() + ": "))
      << missing.error().message;
}

TEST(LocalFileSystem, MoveNeverReplacesWhatIsAtTheTarget) {
  TempDir dir;
  LocalFileSystem files;
  writeFile(dir / "a", "new");
  writeFile(dir / "b", "old");
  fs::create_directory(dir / "folder");
  writeFile(dir / "folder" / "inside", "kept");

  auto const onFile = files.move(dir / "a", dir / "b");
  ASSERT_FALSE(onFile.ok());
  EXPECT_EQ(onFile.error().code, ErrorCode::io);
  EXPECT_TRUE(onFile.error().message.starts_with("can't move " + (dir / "a").string() + " to " +
                                                 (dir / "b").string() + ": "))
      << onFile.error().message;
  // A refused move leaves both sides as they were.
  EXPECT_EQ(readFile(dir / "a"), "new");
  EXPECT_EQ(readFile(dir / "b"), "old");

  // An empty folder at the target would be replaced by a plain rename.
  fs::create_directory(dir / "empty");
  fs::create_directory(dir / "other");
  EXPECT_FALSE(files.move(dir / "other", dir / "empty").ok());
  // The source folder is still in place after the refusal.
  EXPECT_TRUE(fs::exists(dir / "other"));

  // Missing parents are made; folders move like files.
  ASSERT_TRUE(files.move(dir / "folder", dir / "x" / "y" / "moved").ok());
  EXPECT_EQ(readFile(dir / "x" / "y" / "moved" / "inside"), "kept");
  EXPECT_FALSE(fs::exists(dir / "folder"));

  auto const missing = files.move(dir / "gone", dir / "z");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::notFound);
}

TEST(LocalFileSystem, RemoveAllDeletesLinksAsLinks) {
  TempDir dir;
  LocalFileSystem files;
  fs::create_directory(dir / "outside");
  writeFile(dir / "outside" / "precious", "keep");
  // The unusual mode is there to be checked at the end: a removal that followed a link and made
  // the folder writable would leave a trace even if it deleted nothing.
  fs::permissions(dir / "outside", static_cast<fs::perms>(0555));

  // Removing something that isn't there, or an empty path, counts as done.
  EXPECT_TRUE(files.removeAll(dir / "missing").ok());
  EXPECT_TRUE(files.removeAll("").ok());

  fs::create_directory_symlink(dir / "outside", dir / "link");
  ASSERT_TRUE(files.removeAll(dir / "link").ok());
  // symlink_status looks at the link itself. A plain exists would follow it and would also say no
  // for a link that merely dangles.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link")));
  fs::create_directory_symlink(dir / "outside", dir / "slashed");
  // With a trailing slash the system resolves a link to its target folder, so the slashes have to
  // be dropped before the entry is examined.
  ASSERT_TRUE(files.removeAll((dir / "slashed").string() + "//").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "slashed")));
  EXPECT_EQ(readFile(dir / "outside" / "precious"), "keep");

  // A tree holding links to folders outside it, at several depths.
  fs::create_directories(dir / "tree" / "a" / "b");
  writeFile(dir / "tree" / "a" / "b" / "file", "x");
  // Links to a folder and to a file sit at different depths, so the walk itself must treat them as
  // entries and not only the top level call.
  fs::create_directory_symlink(dir / "outside", dir / "tree" / "a" / "to-outside");
  fs::create_symlink(dir / "outside" / "precious", dir / "tree" / "a" / "b" / "to-file");
  ASSERT_TRUE(files.removeAll(dir / "tree").ok());
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_EQ(readFile(dir / "outside" / "precious"), "keep");
  EXPECT_EQ(modeOf(dir / "outside"), 0555u);

  writeFile(dir / "single", "x");
  ASSERT_TRUE(files.removeAll(dir / "single").ok());
  EXPECT_FALSE(fs::exists(dir / "single"));
}

TEST(LocalFileSystem, RemoveAllEmptiesReadOnlyFoldersTheUserOwns) {
  std::string why;
  auto const user = brixupdate::testing::unprivilegedUser(why);
  // Root is not held back by folder permissions, so the test means something only as another user.
  if (!user) GTEST_SKIP() << why;
  TempDir dir;
  auto const home = dir / "home";
  auto const tree = home / "tree";
  fs::create_directories(tree / "locked" / "deeper");
  writeFile(tree / "locked" / "deeper" / "file", "x");
  writeFile(tree / "locked" / "file", "x");
  // Only the owner may change a mode, so each entry has to belong to the user for the removal to
  // unlock it.
  for (auto const& p : {home, tree, tree / "locked", tree / "locked" / "deeper", tree / "locked" / "file",
                        tree / "locked" / "deeper" / "file"})
    brixupdate::testing::giveTo(*user, p);
  // The inner folder is restricted first, since an ordinary user couldn't reach it once the outer
  // one has no permissions. The removal has to go the other way and open the outer folder before
  // it can list or empty what is inside.
  fs::permissions(tree / "locked" / "deeper", fs::perms::owner_read | fs::perms::owner_exec);
  fs::permissions(tree / "locked", fs::perms::none);

  auto const out = brixupdate::testing::runAs(*user, [&] {
    auto const removed = LocalFileSystem().removeAll(tree);
    return removed.ok() ? std::string("ok") : removed.error().message;
  });
  EXPECT_EQ(out, "ok");
  EXPECT_FALSE(fs::exists(tree));
}

TEST(LocalFileSystem, WriteFileReplacesWholeThroughATemporarySibling) {
  // Under this mask a new file would normally lose all group and other permissions. The expected
  // 0644 therefore shows that the mode is set explicitly.
  Umask mask(077);
  TempDir dir;
  LocalFileSystem files;
  auto const path = dir / "a" / "b" / "journal.json";
  // The folders a and b don't exist yet, so the write has to make them.
  ASSERT_TRUE(files.writeFile(path, "first").ok());
  EXPECT_EQ(readFile(path), "first");
  EXPECT_EQ(modeOf(path), 0644u);
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "journal.json.tmp"));

  // A leftover temporary file is emptied and reused.
  writeFile(dir / "a" / "b" / "journal.json.tmp", "leftover that is longer");
  // The leftover has 23 characters and the new content 6, so a file that was reused without being
  // emptied would keep a visible tail.
  ASSERT_TRUE(files.writeFile(path, "second").ok());
  EXPECT_EQ(readFile(path), "second");
  EXPECT_FALSE(fs::exists(dir / "a" / "b" / "journal.json.tmp"));

  // A link at the name is replaced; its target is never written.
  writeFile(dir / "target", "untouched");
  fs::create_symlink(dir / "target", dir / "link");
  ASSERT_TRUE(files.writeFile(dir / "link", "new").ok());
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(readFile(dir / "link"), "new");
  EXPECT_EQ(readFile(dir / "target"), "untouched");

  // A link at the temporary name makes the write fail.
  fs::create_symlink(dir / "target", dir / "guarded.tmp");
  auto const refused = files.writeFile(dir / "guarded", "new");
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message.starts_with("can't create ")) << refused.error().message;
  EXPECT_EQ(readFile(dir / "target"), "untouched");
  // The name itself was never created, so a refused write leaves no partial result.
  EXPECT_FALSE(fs::exists(dir / "guarded"));
}

TEST(LocalFileSystem, ReadFileIsCapped) {
  TempDir dir;
  LocalFileSystem files;
  writeFile(dir / "ten", "0123456789");
  writeFile(dir / "empty", "");
  auto const path = (dir / "ten").string();
  // The cap is inclusive: ten bytes pass with a cap of 10 and fail with 9, and an empty file
  // passes even with 0. In the rows that succeed, code and message are only fillers and are not
  // compared.
  struct Case {
    char const* name;
    std::uint64_t cap;
    bool ok;
    std::string content;
    ErrorCode code;
    std::string message;
  } const cases[] = {
      {"ten", 10, true, "0123456789", ErrorCode::io, ""},
      {"ten", 1000, true, "0123456789", ErrorCode::io, ""},
      {"ten", 9, false, "", ErrorCode::tooLarge, path + " is larger than 9 bytes"},
      {"ten", 0, false, "", ErrorCode::tooLarge, path + " is larger than 0 bytes"},
      {"empty", 0, true, "", ErrorCode::io, ""},
  };
  for (auto const& c : cases) {
    auto const read = files.readFile(dir / c.name, c.cap);
    ASSERT_EQ(read.ok(), c.ok) << c.name << " " << c.cap;
    if (c.ok) {
      EXPECT_EQ(read.value(), c.content);
    } else {
      EXPECT_EQ(read.error().code, c.code);
      EXPECT_EQ(read.error().message, c.message);
    }
  }
  auto const missing = files.readFile(dir / "missing", 10);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::notFound);
  EXPECT_TRUE(missing.error().message.starts_with("can't open " + (dir / "missing").string() + ": "));
}

TEST(LocalFileSystem, AppendDurableCreatesAndAppends) {
  TempDir dir;
  LocalFileSystem files;
  ASSERT_TRUE(files.appendDurable(dir / "progress", "one\n").ok());
  ASSERT_TRUE(files.appendDurable(dir / "progress", "two\n").ok());
  EXPECT_EQ(readFile(dir / "progress"), "one\ntwo\n");
  // Unlike writeFile, an append does not create missing folders.
  auto const failed = files.appendDurable(dir / "missing" / "progress", "x");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ErrorCode::notFound);
  EXPECT_TRUE(failed.error().message.starts_with("can't open ")) << failed.error().message;
}

TEST(LocalFileSystem, CopyFileKeepsModeAndNeverWritesThroughALink) {
  // With this mask a copy created as 0755 would end up as 0700, so the mode check below fails
  // unless the source's mode is applied afterwards.
  Umask mask(077);
  TempDir dir;
  LocalFileSystem files;
  writeFile(dir / "installer", "#!/bin/sh\nexit 0\n");
  fs::permissions(dir / "installer", static_cast<fs::perms>(0755));

  // The target's folders run and id are made on the way.
  ASSERT_TRUE(files.copyFile(dir / "installer", dir / "run" / "id" / "installer").ok());
  EXPECT_EQ(readFile(dir / "run" / "id" / "installer"), "#!/bin/sh\nexit 0\n");
  EXPECT_EQ(modeOf(dir / "run" / "id" / "installer"), 0755u);
  EXPECT_FALSE(fs::exists(dir / "run" / "id" / "installer.tmp"));

  // An existing target is overwritten.
  writeFile(dir / "notes", "short");
  // The new source is shorter and has a narrower mode than the existing target, so neither old
  // content nor the old 0755 may remain.
  fs::permissions(dir / "notes", static_cast<fs::perms>(0600));
  ASSERT_TRUE(files.copyFile(dir / "notes", dir / "run" / "id" / "installer").ok());
  EXPECT_EQ(readFile(dir / "run" / "id" / "installer"), "short");
  EXPECT_EQ(modeOf(dir / "run" / "id" / "installer"), 0600u);

  // A link at the target is replaced by the copy; its target stays as it was.
  writeFile(dir / "victim", "untouched");
  fs::create_symlink(dir / "victim", dir / "link");
  ASSERT_TRUE(files.copyFile(dir / "installer", dir / "link").ok());
  EXPECT_FALSE(fs::is_symlink(dir / "link"));
  EXPECT_EQ(readFile(dir / "victim"), "untouched");

  // A link at the temporary name is refused, not followed.
  fs::create_symlink(dir / "victim", dir / "other.tmp");
  EXPECT_FALSE(files.copyFile(dir / "installer", dir / "other").ok());
  EXPECT_EQ(readFile(dir / "victim"), "untouched");

  auto const missing = files.copyFile(dir / "gone", dir / "to");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::notFound);
  EXPECT_TRUE(missing.error().message.starts_with("can't copy " + (dir / "gone").string() + " to " +
                                                  (dir / "to").string() + ": "))
      << missing.error().message;
  // A copy without a source must not leave an empty target behind.
  EXPECT_FALSE(fs::exists(dir / "to"));
}

TEST(LocalFileSystem, ProbeWritableLeavesNothingBehind) {
  TempDir dir;
  ASSERT_TRUE(LocalFileSystem().probeWritable(dir.path()).ok());
  // Whatever the probe does to find out, the folder must be empty again afterwards.
  EXPECT_TRUE(fs::is_empty(dir.path()));
  auto const missing = LocalFileSystem().probeWritable(dir / "missing");
  ASSERT_FALSE(missing.ok());
  // A missing folder is reported as not writable, where the other operations say notFound.
  EXPECT_EQ(missing.error().code, ErrorCode::notWritable);
}

TEST(LocalFileSystem, ProbeWritableRefusesAReadOnlyFolder) {
  std::string why;
  auto const user = brixupdate::testing::unprivilegedUser(why);
  if (!user) GTEST_SKIP() << why;
  TempDir dir;
  auto const folder = dir / "readonly";
  brixupdate::testing::makeReadOnlyFolder(*user, folder);
  // Code and message travel back as one string, so the check outside covers both.
  auto const out = brixupdate::testing::runAs(*user, [&] {
    auto const probed = LocalFileSystem().probeWritable(folder);
    if (probed.ok()) return std::string("ok");
    return std::string(brixupdate::toString(probed.error().code)) + "|" + probed.error().message;
  });
  EXPECT_TRUE(out.starts_with("not-writable|" + folder.string() + " can't be changed by this user: ")) << out;
  // A refused probe must not leave anything in the folder either.
  EXPECT_TRUE(fs::is_empty(folder));
}

TEST(MakeDirectories, CreatesAncestorsAndRefusesAFileInTheWay) {
  TempDir dir;
  ASSERT_TRUE(brixupdate::makeDirectories(dir / "a" / "b" / "c").ok());
  EXPECT_TRUE(fs::is_directory(dir / "a" / "b" / "c"));
  // Folders that already exist are a success, so callers needn't check first.
  EXPECT_TRUE(brixupdate::makeDirectories(dir / "a" / "b").ok());

  writeFile(dir / "file", "x");
  auto const blocked = brixupdate::makeDirectories(dir / "file");
  ASSERT_FALSE(blocked.ok());
  // A file exactly at the path gives io with a fixed text, while a file further up gives notFound.
  EXPECT_EQ(blocked.error().code, ErrorCode::io);
  EXPECT_EQ(blocked.error().message, "can't create folder " + (dir / "file").string() + ": a file is in the way");
  auto const below = brixupdate::makeDirectories(dir / "file" / "below");
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error().code, ErrorCode::notFound);
}

}  // namespace

namespace {

// Links planted in a workspace by another user must never be written or
// walked through: the listing, the progress append and the lock refuse
// them, and the link's target is left exactly as it was.
TEST(LocalFileSystem, NeverWalksOrWritesThroughAPlantedLink) {
  TempDir dir;
  fs::create_directory(dir / "documents");
  writeFile(dir / "documents/thesis.txt", "mine");
  fs::create_directory_symlink(dir / "documents", dir / "stage");
  fs::create_symlink(dir / "documents/thesis.txt", dir / "progress");
  // The target doesn't exist. Opening the lock for creation through this link would create it
  // inside documents, which the last checks rule out.
  fs::create_symlink(dir / "documents/created-by-lock", dir / "lock");
  LocalFileSystem files;

  auto const listed = files.list(dir / "stage");
  EXPECT_FALSE(listed.ok());
  // The trailing slash would make the system follow the link, so this spelling must be refused as
  // well.
  EXPECT_FALSE(files.list(dir / "stage/").ok());
  EXPECT_FALSE(files.appendDurable(dir / "progress", "+").ok());
  EXPECT_FALSE(brixupdate::FileLock::acquire(dir / "lock", std::chrono::milliseconds(0)).ok());

  EXPECT_EQ(readFile(dir / "documents/thesis.txt"), "mine");
  EXPECT_FALSE(fs::exists(dir / "documents/created-by-lock"));
  // The real folder can still be listed, so the refusals above come from the links and not from
  // the folder.
  EXPECT_TRUE(files.list(dir / "documents").ok());
}

// A pipe planted where a file is read fails at once instead of blocking.
TEST(LocalFileSystem, ReadsOnlyPlainFiles) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer appears, and here none ever does. A
  // reader that opened it in the ordinary way would hang the test.
  ASSERT_EQ(::mkfifo((dir / "journal.json").c_str(), 0644), 0);
  fs::create_directory(dir / "folder");
  LocalFileSystem files;
  for (char const* name : {"journal.json", "folder"}) {
    // The cap is generous, so the refusal can only come from the kind of entry and not from its
    // size.
    auto const read = files.readFile(dir / name, 1048576);
    ASSERT_FALSE(read.ok()) << name;
    EXPECT_NE(read.error().message.find("not a plain file"), std::string::npos) << read.error().message;
  }
  // Opening a pipe for writing would wait for a reader in the same way, so appending has to refuse
  // it too.
  EXPECT_FALSE(files.appendDurable(dir / "journal.json", "+").ok());
}

}  // namespace
