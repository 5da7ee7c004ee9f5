/*
 * Builds zip archives in memory with makeZip, opens them through a read callback, and expects
 * either an exact error or a correct unpacked tree. PackageReader::open refuses bad names, types,
 * links, declared sizes and bundle layouts, so the refusal table never gets as far as extractTo.
 * Faults that appear when content is read, such as a wrong checksum or a stream longer than
 * declared, are tested through extractTo on archives that open accepted. Error texts are compared
 * too, so rewording one in the reader means changing it here.
 */
#include "brixupdate/src/package/PackageReader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/brixupdate/package/zip_writer.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {

namespace fs = std::filesystem;
using testing::ZipEntry;
using testing::file;
using testing::folder;
using testing::link;
using testing::makeZip;

using Options = PackageReader::Options;

// The default options refuse links and don't demand a bundle; the rows with {} in the refusal
// table rely on that.
Result<std::unique_ptr<PackageReader>> openBytes(std::string const& bytes, Options options = {}) {
  // The callback owns a copy so the reader can outlive `bytes`.
  auto data = std::make_shared<std::string>(bytes);
  auto read = [data](std::uint64_t offset, std::span<std::uint8_t> out) {
    // Subtracting after the first test keeps the check from wrapping, which offset + out.size()
    // could do for a huge offset. With 100 bytes, offset 90 and a 20-byte span, 20 > 10 fails the
    // read; offset 100 with an empty span passes.
    if (offset > data->size() || out.size() > data->size() - offset) return false;
    std::memcpy(out.data(), data->data() + offset, out.size());
    return true;
  };
  return PackageReader::open(read, data->size(), options);
}

Options withLinks(bool bundle = false) {
  Options o;
  o.allowLinks = true;
  o.bundle = bundle;
  return o;
}

// Every file and folder below `root`, as relative paths.
std::vector<std::string> tree(fs::path const& root) {
  std::vector<std::string> out;
  for (auto const& item : fs::recursive_directory_iterator(root)) {
    out.push_back(fs::relative(item.path(), root).string());
  }
  // Directory iteration has no defined order, so sorting is what lets callers compare with a fixed
  // list.
  std::sort(out.begin(), out.end());
  return out;
}

struct RefusedCase {
  std::string name;
  std::vector<ZipEntry> entries;
  Options options;
  ErrorCode code;
  std::string message;
};

// Every row must fail in open with its code and its full message. A row that broke two rules would
// depend on which one the reader checks first, so keep a new row to a single fault.
TEST(PackageReaderTest, HostilePackagesAreRefusedAndNothingIsWritten) {
  // Bit 0 of the flags marks the entry as encrypted. The bytes themselves are plain, so the
  // refusal comes from the flag alone.
  ZipEntry encrypted = file("App.app/secret", "x");
  encrypted.flags = 1;
  ZipEntry bzip = file("App.app/b", "data");
  bzip.method = 12;
  // No bytes are stored, so the declared 512 is by itself enough to count as data.
  ZipEntry dirData = folder("App.app/d/");
  dirData.declaredSize = 512;
  // Zero stored bytes against ten declared is refused by open. An entry with just some of its
  // bytes missing passes open and fails in extractTo, see DamagedAndShortEntries.
  ZipEntry noData = file("App.app/empty", "");
  noData.method = 0;
  noData.declaredSize = 10;
  // Mode 0 makes makeZip mark the entry as made by DOS, and 0x10 is the DOS directory attribute.
  // The name has no trailing slash, so the attribute alone has to make this a directory.
  ZipEntry dosDirData = file("App.app/dosdir", "abc", 0);
  dosDirData.dosAttributes = 0x10;
  // One byte over the limit; BoundariesThatPass covers exactly 1024.
  ZipEntry longLink = link("App.app/l", std::string(1025, 'a'));
  Options small;
  small.maxEntries = 2;
  // The rows with this limit exceed it by one byte: 6 + 5 = 11 for two files together, and 11 for
  // a single file.
  Options tight;
  tight.maxExpandedBytes = 10;
  Options bundle;
  bundle.bundle = true;
  // l1 leads to l2 and back, so following them would never end without the reader's limit of 40
  // links.
  std::vector<ZipEntry> loop = {link("a.app/l1", "l2"), link("a.app/l2", "l1")};
  ErrorCode const unsafe = ErrorCode::unsafePackage;

  // Names are compared with backslashes read as slashes and without regard to case, so "A" as a
  // file blocks "a/b/c". Link targets resolve from the link's own folder: from a.app/Contents,
  // "../../.." goes to a.app, to the top and then above it. The upper octal digits of a mode hold
  // the Unix file type, such as 010000 for a pipe and 0140000 for a socket.
  std::vector<RefusedCase> const cases = {
      {"empty archive", {}, {}, ErrorCode::corruptPackage, "the package is empty"},
      {"too many entries", {file("a", "1"), file("b", "2"), file("c", "3")}, small, ErrorCode::tooLarge,
       "the package has 3 entries, more than the limit of 2"},
      {"traversal", {file("App.app/ok", "1"), file("../evil", "x")}, {}, unsafe,
       "package entry \"../evil\" climbs with \"..\""},
      {"inner traversal", {file("a/../../evil", "x")}, {}, unsafe,
       "package entry \"a/../../evil\" climbs with \"..\""},
      {"backslash traversal", {file("a\\..\\..\\evil", "x")}, {}, unsafe,
       "package entry \"a\\..\\..\\evil\" climbs with \"..\""},
      {"absolute", {file("/tmp/evil", "x")}, {}, unsafe, "package entry \"/tmp/evil\" is an absolute path"},
      {"drive letter", {file("C:\\evil", "x")}, {}, unsafe,
       "package entry \"C:\\evil\" contains ':' (a drive letter or an alternate data stream)"},
      {"device name", {file("a/NUL.txt", "x")}, {}, unsafe,
       "package entry \"a/NUL.txt\" uses the Windows device name \"NUL.txt\""},
      {"workspace name", {file(".brixupdate/journal.json", "{}")}, {}, unsafe,
       "package entry \".brixupdate/journal.json\" uses the reserved name .brixupdate"},
      {"case duplicates", {file("Readme.txt", "a"), file("README.TXT", "b")}, {}, unsafe,
       "package entry \"README.TXT\" appears twice (ignoring case)"},
      {"exact duplicates", {file("a/x", "a"), file("a/x", "b")}, {}, unsafe,
       "package entry \"a/x\" appears twice (ignoring case)"},
      {"separator duplicates", {file("a/b", "a"), file("a\\b", "b")}, {}, unsafe,
       "package entry \"a\\b\" appears twice (ignoring case)"},
      {"folder and file", {folder("dir/"), file("dir", "b")}, {}, unsafe,
       "package entry \"dir\" appears twice (ignoring case)"},
      {"link not allowed", {link("App.app/l", "x")}, {}, unsafe, "package entry \"App.app/l\" is a symbolic link"},
      {"link loop", loop, withLinks(), unsafe, "link \"a.app/l1\" resolves through more than 40 links (a loop)"},
      {"link escapes", {link("a.app/Contents/l", "../../..")}, withLinks(), unsafe,
       "link \"a.app/Contents/l\" points outside the bundle"},
      {"link absolute", {link("a.app/l", "/etc/passwd")}, withLinks(), unsafe,
       "link \"a.app/l\" points to an absolute path"},
      {"link at top", {link("l", "x")}, withLinks(), unsafe, "link \"l\" is not inside the bundle"},
      {"link like a folder", {link("a.app/l/", "x")}, withLinks(), unsafe,
       "package entry \"a.app/l/\" is a symbolic link named like a directory"},
      {"link target too long", {longLink}, withLinks(), unsafe,
       "package entry \"App.app/l\" is a symbolic link with a target longer than 1024 bytes"},
      {"entry through link", {link("a.app/lib", "real"), file("a.app/lib/evil", "x")}, withLinks(), unsafe,
       "package entry \"a.app/lib/evil\" lies under a symbolic link"},
      {"entry through link by case", {link("a.app/Lib", "real"), file("a.app/lib/evil", "x")}, withLinks(), unsafe,
       "package entry \"a.app/lib/evil\" lies under a symbolic link"},
      {"pipe", {file("a/fifo", "", 010644)}, {}, unsafe, "package entry \"a/fifo\" is a device, pipe or socket"},
      {"char device", {file("a/tty", "", 020600)}, {}, unsafe, "package entry \"a/tty\" is a device, pipe or socket"},
      {"block device", {file("a/disk", "", 060600)}, {}, unsafe, "package entry \"a/disk\" is a device, pipe or socket"},
      {"socket", {file("a/sock", "", 0140755)}, {}, unsafe, "package entry \"a/sock\" is a device, pipe or socket"},
      {"directory with data", {dirData}, {}, unsafe, "package entry \"App.app/d/\" is a directory with data"},
      {"dos directory with data", {dosDirData}, {}, unsafe, "package entry \"App.app/dosdir\" is a directory with data"},
      {"encrypted", {encrypted}, {}, unsafe, "package entry \"App.app/secret\" is encrypted"},
      {"unsupported method", {bzip}, {}, unsafe,
       "package entry \"App.app/b\" uses compression method 12 (only stored and deflate are allowed)"},
      {"declares data stores none", {noData}, {}, ErrorCode::corruptPackage,
       "package entry \"App.app/empty\" declares data but stores none"},
      {"expands too far", {file("a", "123456"), file("b", "12345")}, tight, ErrorCode::tooLarge,
       "the package expands to more than 10 bytes"},
      {"one file too large", {file("a", std::string(11, 'x'))}, tight, ErrorCode::tooLarge,
       "the package expands to more than 10 bytes"},
      {"inside a file", {file("a", "1"), file("a/b", "2")}, {}, unsafe, "package entry \"a/b\" lies inside a file"},
      {"inside a file by case", {file("A", "1"), file("a/b/c", "2")}, {}, unsafe,
       "package entry \"a/b/c\" lies inside a file"},
      {"two bundles", {file("App.app/x", "1"), file("Other.app/y", "2")}, bundle, unsafe,
       "a bundle package must hold exactly one top-level folder, not 2 entries"},
      {"bundle named wrong", {file("Tool/x", "1")}, bundle, unsafe,
       "a bundle package's top-level folder must be named Something.app, not \"Tool\""},
      {"bundle name too short", {file(".app/x", "1")}, bundle, unsafe,
       "a bundle package's top-level folder must be named Something.app, not \".app\""},
      {"bundle is a file", {file("X.app", "1")}, bundle, unsafe, "the bundle \"X.app\" is not a folder"},
  };
  for (auto const& c : cases) {
    talvoro::testing::TempDir dir;
    fs::path const dest = dir / "dest";
    fs::create_directory(dest);
    auto result = openBytes(makeZip(c.entries), c.options);
    ASSERT_FALSE(result.ok()) << c.name;
    EXPECT_EQ(result.error().code, c.code) << c.name << ": " << result.error().message;
    EXPECT_EQ(result.error().message, c.message) << c.name;
    // The listing starts at the parent of dest, so a file that climbed one level out of dest would
    // show up as well.
    EXPECT_EQ(tree(dir.path()), std::vector<std::string>{"dest"}) << c.name;
  }
}

TEST(PackageReaderTest, NotAZipArchive) {
  for (std::string const& bytes : {std::string(), std::string("hello, not a zip"), std::string(100, '\0')}) {
    auto result = openBytes(bytes);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ErrorCode::corruptPackage);
    EXPECT_TRUE(result.error().message.starts_with("not a readable zip archive: ")) << result.error().message;
  }
}

// Counterpart of the refusal table: values exactly at a limit are accepted, so the reader has to
// compare with > and not >=.
TEST(PackageReaderTest, BoundariesThatPass) {
  Options small;
  small.maxEntries = 2;
  EXPECT_TRUE(openBytes(makeZip({file("a", "1"), file("b", "2")}), small).ok());

  Options tight;
  tight.maxExpandedBytes = 10;
  auto exact = openBytes(makeZip({file("a", "123456"), file("b", "1234")}), tight);
  ASSERT_TRUE(exact.ok()) << exact.error().message;
  EXPECT_EQ(exact.value()->expandedBytes(), 10u);

  std::string target;
  // 512 times "a/" makes 1024 bytes. No entry exists at that path, so this also shows that a link
  // may dangle while it stays inside the bundle.
  for (int i = 0; i < 512; ++i) target += "a/";
  ASSERT_EQ(target.size(), 1024u);
  auto longLink = openBytes(makeZip({link("App.app/l", target)}), withLinks(true));
  ASSERT_TRUE(longLink.ok()) << longLink.error().message;
  EXPECT_EQ(longLink.value()->entries().front().target, target);

  // Entries only under the bundle folder, without an entry of its own.
  Options bundle;
  bundle.bundle = true;
  auto b = openBytes(makeZip({file("X.app/Contents/Info", "1"), folder("X.app/Contents/MacOS/")}), bundle);
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_EQ(b.value()->bundleName(), "X.app");

  // A folder prefix that is a directory entry is fine; so is none at all.
  EXPECT_TRUE(openBytes(makeZip({folder("a/"), file("a/b", "1"), file("c/d/e", "2")})).ok());
}

// A bundle whose links form a chain of 40, each target walking folders down
// and back up, with links pointing onto the chain: every link is followed to
// where the chain ends, and one link more in front of the chain is a loop.
TEST(PackageReaderTest, LinksOntoAChainOfLinksAreCheckedToItsEnd) {
  // Six steps down and six back up end in the folder they started from, so `walk` gives each link
  // twelve more path parts to resolve without changing where it leads.
  std::string walk;
  for (int i = 0; i < 6; ++i) walk += "d/";
  for (int i = 0; i < 6; ++i) walk += "../";
  std::vector<ZipEntry> entries = {file("App.app/Contents/real", "x")};
  for (int i = 0; i < 40; ++i) {
    std::string const next = i == 39 ? "real" : "c" + std::to_string(i + 1);
    entries.push_back(link("App.app/Contents/c" + std::to_string(i), walk + next));
  }
  // Following a0 goes through c0 to c39, exactly 40 links, and still passes: the link being
  // checked isn't counted itself.
  for (int i = 0; i < 5; ++i) entries.push_back(link("App.app/Contents/a" + std::to_string(i), "c0"));
  auto sound = openBytes(makeZip(entries), withLinks(true));
  EXPECT_TRUE(sound.ok()) << sound.error().message;

  // From b the path runs through a0 and then the 40 links of the chain, 41 in all, one over the
  // limit.
  entries.push_back(link("App.app/Contents/b", "a0"));
  auto refused = openBytes(makeZip(entries), withLinks(true));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::unsafePackage);
  EXPECT_EQ(refused.error().message, "link \"App.app/Contents/b\" resolves through more than 40 links (a loop)");
}

// Restores the old mask on every exit from the scope, including the early return of a failed
// ASSERT. The umask belongs to the whole process, so one left behind would affect later tests.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old); }

 private:
  mode_t old;
};

std::string readAll(fs::path const& p) { return talvoro::testing::readFile(p); }

// lstat looks at the entry itself, not at a link's target. `st` starts zeroed, so a path that
// can't be read gives 0, which matches none of the expected modes.
mode_t permissionsOf(fs::path const& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(PackageReaderTest, ExtractsFilesFoldersModesAndLinks) {
  // Under this mask a plain create would turn 0755 into 0700, so the mode checks below hold only
  // if extractTo sets permissions regardless of the umask.
  UmaskGuard mask(077);
  std::string big;
  for (int i = 0; i < 300000; ++i) big += static_cast<char>('a' + (i * 7) % 26);
  ZipEntry plain = file("X.app/Contents/Resources/plain.txt", "plain", 0);
  ZipEntry stored = file("X.app/Contents/Resources/stored.bin", std::string("\0\1\2", 3));
  stored.method = 0;
  auto opened = openBytes(makeZip({
                              folder("X.app/"),
                              folder("X.app/Contents/Versions/A/"),
                              file("X.app/Contents/MacOS/talvoro", big, 0100755),
                              file("X.app/Contents/MacOS/helper", "#!/bin/sh\n", 0100700),
                              file("X.app/Contents/Resources/data.json", "{}", 0100644),
                              plain,
                              stored,
                              file("X.app/Contents/empty", ""),
                              link("X.app/Contents/Current", "Versions/A"),
                          }),
                          withLinks(true));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  PackageReader& reader = *opened.value();
  EXPECT_EQ(reader.bundleName(), "X.app");
  // 10 for helper, 2 for data.json, 5 for plain.txt and 3 for stored.bin. The 10-byte link target
  // "Versions/A" isn't counted.
  EXPECT_EQ(reader.expandedBytes(), big.size() + 10 + 2 + 5 + 3);

  talvoro::testing::TempDir dir;
  fs::path const dest = dir / "stage";
  std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
  auto done = reader.extractTo(dest, [&](std::uint64_t d, std::uint64_t t) { reports.emplace_back(d, t); }, {});
  ASSERT_TRUE(done.ok()) << done.error().message;

  fs::path const contents = dest / "X.app/Contents";
  EXPECT_EQ(readAll(contents / "MacOS/talvoro"), big);
  EXPECT_EQ(readAll(contents / "Resources/stored.bin"), std::string("\0\1\2", 3));
  EXPECT_EQ(readAll(contents / "empty"), "");
  EXPECT_TRUE(fs::is_directory(contents / "Versions/A"));
  EXPECT_EQ(permissionsOf(contents / "MacOS/talvoro"), 0755u);
  // Permissions are normalised, not copied: helper's 0700 comes out as 0755, and plain.txt, which
  // has no Unix mode, gets 0644.
  EXPECT_EQ(permissionsOf(contents / "MacOS/helper"), 0755u);
  EXPECT_EQ(permissionsOf(contents / "Resources/data.json"), 0644u);
  EXPECT_EQ(permissionsOf(contents / "Resources/plain.txt"), 0644u);
  ASSERT_TRUE(fs::is_symlink(contents / "Current"));
  EXPECT_EQ(fs::read_symlink(contents / "Current"), "Versions/A");

  ASSERT_FALSE(reports.empty());
  EXPECT_EQ(reports.back(), std::make_pair(reader.expandedBytes(), reader.expandedBytes()));
  // Strictly rising, so no report repeats a value, not even for the empty file.
  for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GT(reports[i].first, reports[i - 1].first);

  // A second run into the same folder collides at the first file.
  auto again = reader.extractTo(dest, {}, {});
  // Folders that already exist are accepted. The big file is the first entry that must be created
  // new, so its path is the one named.
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, ErrorCode::unsafePackage);
  EXPECT_TRUE(again.error().message.starts_with(
      "package entry \"X.app/Contents/MacOS/talvoro\" collides with another entry: can't create " +
      (contents / "MacOS/talvoro").string() + ": "))
      << again.error().message;
}

TEST(PackageReaderTest, InflatingPastDeclaredSizeStopsBeforeWriting) {
  std::string const data(200000, 'z');
  // Open accepts these declared sizes; the real length shows only while inflating. The values put
  // the cut at the very start, early in the data and one byte before its end.
  for (std::uint32_t declared : {0u, 1000u, 199999u}) {
    ZipEntry bomb = file("a/bomb", data);
    bomb.declaredSize = declared;
    auto opened = openBytes(makeZip({file("a/first", "ok"), bomb}));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    talvoro::testing::TempDir dir;
    auto done = opened.value()->extractTo(dir / "stage", {}, {});
    ASSERT_FALSE(done.ok()) << declared;
    EXPECT_EQ(done.error().code, ErrorCode::tooLarge) << done.error().message;
    EXPECT_EQ(done.error().message, "a package entry inflates past its declared size");
    // The file has already been created and stays behind after the failure, but holds no more than
    // was declared; for 0 it must be empty.
    EXPECT_LE(fs::file_size(dir / "stage/a/bomb"), declared);
  }
}

TEST(PackageReaderTest, DamagedAndShortEntries) {
  ZipEntry badCrc = file("a/f", std::string(1000, 'q'));
  // makeZip writes this value in place of the real CRC-32, so the data inflates properly but fails
  // its checksum.
  badCrc.crc = 1234;
  auto opened = openBytes(makeZip({badCrc}));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  talvoro::testing::TempDir dir;
  auto done = opened.value()->extractTo(dir / "stage", {}, {});
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().code, ErrorCode::corruptPackage);
  EXPECT_TRUE(done.error().message.starts_with("package entry \"a/f\" is damaged: ")) << done.error().message;

  ZipEntry shortStored = file("a/s", "12345");
  shortStored.method = 0;
  shortStored.declaredSize = 10;
  auto shortOpened = openBytes(makeZip({shortStored}));
  ASSERT_TRUE(shortOpened.ok()) << shortOpened.error().message;
  talvoro::testing::TempDir dir2;
  auto shortDone = shortOpened.value()->extractTo(dir2 / "stage", {}, {});
  ASSERT_FALSE(shortDone.ok());
  EXPECT_EQ(shortDone.error().code, ErrorCode::corruptPackage) << shortDone.error().message;
  // The zip library notices the missing bytes itself.
  EXPECT_TRUE(shortDone.error().message.starts_with("package entry \"a/s\" is damaged: ")) << shortDone.error().message;
}

TEST(PackageReaderTest, StopBeforeTheFirstFile) {
  auto opened = openBytes(makeZip({folder("a/"), folder("a/b/"), file("a/b/f", "x"), folder("c/")}));
  ASSERT_TRUE(opened.ok());
  std::stop_source stop;
  // The stop is requested before extraction starts, yet a and a/b are made: it takes effect at the
  // first file. c/ comes after that file and is not created, so folders are made in entry order,
  // not in a pass of their own.
  stop.request_stop();
  talvoro::testing::TempDir dir;
  auto done = opened.value()->extractTo(dir / "stage", {}, stop.get_token());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), (Error{ErrorCode::cancelled, "cancelled"}));
  EXPECT_EQ(tree(dir / "stage"), (std::vector<std::string>{"a", "a/b"}));
}

TEST(PackageReaderTest, RawNamesAreKeptAsStored) {
  // A name that is valid UTF-8 without the zip's UTF-8 flag stays as stored.
  auto opened = openBytes(makeZip({file("caf\xc3\xa9/x", "1")}));
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  EXPECT_EQ(opened.value()->entries().front().path.text(), "caf\xc3\xa9/x");
  // Bytes that are not UTF-8 are refused, never converted from another code page.
  auto bad = openBytes(makeZip({file("caf\xe9/x", "1")}));
  // 0xE9 opens a three-byte UTF-8 sequence, and the '/' after it can't continue one. The error
  // message carries the raw bytes unchanged.
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message, "package entry \"caf\xe9/x\" is not valid UTF-8");
}

}  // namespace
}  // namespace brixupdate
