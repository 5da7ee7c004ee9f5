/*
 * Checks the two steps between an offered update and unpacking it: verifyUpdateSignature on the
 * offer's fields, then openVerifiedPackage on the file's size and SHA-256. offer() builds a
 * correctly signed update for given content, and the tests then alter a field, the key list or the
 * file. The last test chains both steps into PackageReader.
 */
#include "brixupdate/src/package/Verify.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/package/PackageReader.h"
#include "tests/brixupdate/package/zip_writer.h"
#include "tests/support/temp_dir.h"

namespace brixupdate {
namespace {


// The size and digest must be filled in before `e` is made, because the signed statement is built
// from `e`. The app name goes into the signature but not into the returned update; the verifier
// gets it as its own argument.
AvailableUpdate offer(std::string const& content, SecretKey const& key, std::string const& app = "talvoro") {
  AvailableUpdate u;
  u.version = "1.2.0";
  u.notes = "Better things";
  u.platform = "linux-x64";
  u.url = "https://example.test/p.zip";
  u.size = content.size();
  u.sha256 = Sha256::of(asBytes(content));
  PackageEntry e{u.platform, u.url, u.size, u.sha256, {}};
  u.signature = key.sign(asBytes(packageStatement(app, u.version, u.notes, e)));
  return u;
}

TEST(VerifyUpdateSignatureTest, BindsAppVersionNotesPlatformSizeAndDigest) {
  SecretKey const key = SecretKey::generate();
  SecretKey const other = SecretKey::generate();
  AvailableUpdate const u = offer("package bytes", key);
  // The signing key comes second, so a check that tried just the first key would fail here.
  std::vector<PublicKey> const trusted = {other.publicKey, key.publicKey};
  EXPECT_TRUE(verifyUpdateSignature("talvoro", u, trusted).ok());

  Error const bad{ErrorCode::badSignature, "the update's signature doesn't verify with any trusted key"};
  std::vector<PublicKey> const wrongOnly = {other.publicKey};
  EXPECT_EQ(verifyUpdateSignature("talvoro", u, wrongOnly).error(), bad);
  // An empty key list refuses the update; it doesn't switch the check off.
  EXPECT_EQ(verifyUpdateSignature("talvoro", u, {}).error(), bad);
  EXPECT_EQ(verifyUpdateSignature("other-app", u, trusted).error(), bad);

  std::vector<std::pair<std::string, std::function<void(AvailableUpdate&)>>> const changes = {
      {"notes", [](AvailableUpdate& x) { x.notes += "!"; }},
      {"version", [](AvailableUpdate& x) { x.version = "1.2.1"; }},
      {"platform", [](AvailableUpdate& x) { x.platform = "linux-arm64"; }},
      {"size", [](AvailableUpdate& x) { x.size += 1; }},
      {"digest", [](AvailableUpdate& x) { x.sha256[0] ^= 0x80; }},
      {"signature", [](AvailableUpdate& x) { x.signature[10] ^= 1; }},
  };
  for (auto const& [name, change] : changes) {
    // Each change is made to a new copy, so exactly one field differs from the signed offer at a
    // time.
    AvailableUpdate changed = u;
    change(changed);
    EXPECT_EQ(verifyUpdateSignature("talvoro", changed, trusted).error(), bad) << name;
  }
  AvailableUpdate moved = u;
  // The download address and `failedBefore` aren't covered by the signature, so a package can move
  // to another host without being signed again.
  moved.url = "https://mirror.test/p.zip";
  moved.failedBefore = "it rolled back";
  EXPECT_TRUE(verifyUpdateSignature("talvoro", moved, trusted).ok());
}

struct Opened {
  Result<NativeFile> result;
  std::vector<Progress> reports;
};

// The callback fills the local list by reference, and the list is moved out once the call has
// returned, so reports can be examined for failed calls too.
Opened openWith(std::filesystem::path const& path, AvailableUpdate const& u, std::stop_token stop = {}) {
  std::vector<Progress> reports;
  auto result = openVerifiedPackage(path, u, [&](Progress const& p) { reports.push_back(p); }, stop);
  return Opened{std::move(result), std::move(reports)};
}

TEST(OpenVerifiedPackageTest, SizeDigestPiecesAndStop) {
  SecretKey const key = SecretKey::generate();
  talvoro::testing::TempDir dir;
  // One byte more than a 262144-byte piece, so hashing takes two pieces and the second holds a
  // single byte.
  std::string const content(262145, 'p');
  auto const path = dir / "package.zip";
  talvoro::testing::writeFile(path, content);
  AvailableUpdate const u = offer(content, key);

  {
    Opened o = openWith(path, u);
    ASSERT_TRUE(o.result.ok()) << o.result.error().message;
    ASSERT_EQ(o.reports.size(), 2u);
    EXPECT_EQ(o.reports[0].stage, Progress::Stage::verify);
    EXPECT_EQ(o.reports[0].done, 262144u);
    EXPECT_EQ(o.reports[1].done, 262145u);
    EXPECT_EQ(o.reports[1].total, 262145u);
    // The file comes back open for reading by offset.
    std::array<std::uint8_t, 1> last{};
    ASSERT_TRUE(o.result.value().readAt(262144, last).ok());
    EXPECT_EQ(last[0], 'p');
  }
  {
    AvailableUpdate oneLess = u;
    // The file and the digest still agree; just the expected size is off. No report arrives, so
    // the size is compared before hashing starts.
    oneLess.size = content.size() - 1;
    Opened o = openWith(path, oneLess);
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error(), (Error{ErrorCode::sizeMismatch, "the package is 262145 bytes, not the signed 262144"}));
    EXPECT_TRUE(o.reports.empty());
  }
  {
    std::string changed = content;
    // Same length, one byte different: the size check passes, and the digest fails only after the
    // whole file was read, which the last report shows with done equal to total.
    changed[1000] = 'q';
    auto const other = dir / "changed.zip";
    talvoro::testing::writeFile(other, changed);
    Opened o = openWith(other, u);
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error(), (Error{ErrorCode::hashMismatch, "the package's SHA-256 doesn't match the signed one"}));
    ASSERT_FALSE(o.reports.empty());
    EXPECT_EQ(o.reports.back().done, o.reports.back().total);
  }
  {
    std::stop_source stop;
    stop.request_stop();
    Opened o = openWith(path, u, stop.get_token());
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error(), (Error{ErrorCode::cancelled, "cancelled"}));
    EXPECT_TRUE(o.reports.empty());
  }
  {
    Opened o = openWith(dir / "missing.zip", u);
    ASSERT_FALSE(o.result.ok());
    EXPECT_EQ(o.result.error().code, ErrorCode::notFound);
    EXPECT_TRUE(o.result.error().message.starts_with("can't open " + (dir / "missing.zip").string() + ": "));
  }
}

TEST(OpenVerifiedPackageTest, ExactlyOnePieceAndEmptyFile) {
  SecretKey const key = SecretKey::generate();
  talvoro::testing::TempDir dir;
  std::string const content(262144, 'x');
  talvoro::testing::writeFile(dir / "one.zip", content);
  Opened one = openWith(dir / "one.zip", offer(content, key));
  ASSERT_TRUE(one.result.ok());
  // A file of exactly one piece gives one report, with no extra one for an empty read at the end.
  EXPECT_EQ(one.reports.size(), 1u);

  talvoro::testing::writeFile(dir / "empty.zip", "");
  std::stop_source stop;
  stop.request_stop();
  // An empty file has no piece at which the stop request would be noticed, so the call succeeds,
  // although the same request cancels a non-empty file.
  Opened empty = openWith(dir / "empty.zip", offer("", key), stop.get_token());
  ASSERT_TRUE(empty.result.ok()) << empty.result.error().message;
  EXPECT_TRUE(empty.reports.empty());
}

TEST(OpenVerifiedPackageTest, UnpacksThroughTheVerifiedFile) {
  SecretKey const key = SecretKey::generate();
  talvoro::testing::TempDir dir;
  std::string const zip = testing::makeZip({testing::file("X.app/Contents/MacOS/talvoro", "program", 0100755)});
  talvoro::testing::writeFile(dir / "p.zip", zip);
  AvailableUpdate const u = offer(zip, key);
  std::vector<PublicKey> const trusted = {key.publicKey};
  ASSERT_TRUE(verifyUpdateSignature("talvoro", u, trusted).ok());
  auto opened = openVerifiedPackage(dir / "p.zip", u, {}, {});
  ASSERT_TRUE(opened.ok()) << opened.error().message;
  NativeFile& file = opened.value();
  // The lambda refers to the file inside `opened`, so `opened` has to outlive the reader. Reading
  // through this handle and not by path means the bytes unpacked come from the very file that was
  // hashed.
  auto read = [&file](std::uint64_t offset, std::span<std::uint8_t> out) { return file.readAt(offset, out).ok(); };
  PackageReader::Options options;
  options.bundle = true;
  auto reader = PackageReader::open(read, u.size, options);
  ASSERT_TRUE(reader.ok()) << reader.error().message;
  ASSERT_TRUE(reader.value()->extractTo(dir / "stage", {}, {}).ok());
  EXPECT_EQ(talvoro::testing::readFile(dir / "stage/X.app/Contents/MacOS/talvoro"), "program");
}

}  // namespace
}  // namespace brixupdate
