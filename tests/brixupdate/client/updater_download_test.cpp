/*
 * Runs Updater::download against a scripted HTTP client and checks the result, the files left on
 * disk, the progress reports and the log. A test scripts install.http, builds the Updater from
 * install.options() and asks for an update that offerFor signs for ten fixed bytes. The served
 * body is set apart from the signed bytes, so a test can make the two disagree. The hooks of the
 * client let a test step in between two blocks, to request a stop or to plant a file in the middle
 * of a transfer.
 */
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "brixupdate/src/core/Encoding.h"
#include "tests/brixupdate/client/updater_fixture.h"

namespace brixupdate {
namespace {

using namespace brixupdate::testing;
namespace fs = std::filesystem;

// Ten bytes, the size the messages below name ("the signed 10 bytes"), so a change of length here
// breaks those expectations.
std::string const kBytes = "0123456789";

fs::path downloads(Install const& install) { return install.root() / ".brixupdate" / "downloads"; }

// Files in the downloads folder are named after the signed SHA-256 in hex: ".part" for the
// transfer, ".zip" for the finished package. A test can therefore plant either one before the
// download starts.
std::string nameOf(AvailableUpdate const& u) { return toHex(ByteView(u.sha256.data(), u.sha256.size())); }

// The rows also fix which failure wins. The 7-byte 404 body stays under the signed 10 bytes, so
// the status is reported; the long 404 body passes 10 bytes while still arriving, so it ends as
// sizeMismatch before the status counts. Status 299 succeeds like 200, and a status of 0 stands
// for no answer, with the client's error text put into the message.
TEST(UpdaterDownload, FetchesAndKeepsOnlyTheSignedBytes) {
  struct Case {
    char const* name;
    std::string body;
    std::int32_t status;
    ErrorCode code;
    char const* message;  // empty: success
  } const cases[] = {
      {"the signed bytes", kBytes, 200, {}, ""},
      {"status 299", kBytes, 299, {}, ""},
      {"one byte more", kBytes + "x", 200, ErrorCode::sizeMismatch, "the server sent more than the signed 10 bytes"},
      {"404 with a short body", "missing", 404, ErrorCode::httpStatus, "the download failed with HTTP 404"},
      {"404 with a long body", "not found, not here, not anywhere", 404, ErrorCode::sizeMismatch,
       "the server sent more than the signed 10 bytes"},
      {"ended early", "01", 200, ErrorCode::sizeMismatch, "the download stopped at 2 of 10 bytes"},
      {"other bytes", "abcdefghij", 200, ErrorCode::hashMismatch,
       "the download's SHA-256 doesn't match the signed one"},
      {"no answer", "", 0, ErrorCode::network, "the download failed: connection reset"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    install.http->body = c.body;
    install.http->status = c.status;
    install.http->error = "connection reset";
    // Blocks of 3 cut the ten bytes into 3, 3, 3 and 1, so the size check is met in the middle of
    // a transfer and the last block is a short one.
    install.http->blockSize = 3;
    Updater updater(install.options());
    // Signed for kBytes whatever the row serves; the row's body alone decides whether size and
    // hash match.
    auto const update = offerFor(kBytes);
    std::vector<Progress> reports;
    auto const result = updater.download(update, [&](Progress const& p) { reports.push_back(p); }, {});
    EXPECT_EQ(install.http->lastUrl, update.url);
    // The transfer file must be gone after success as well as after each failure.
    EXPECT_FALSE(fs::exists(downloads(install) / (nameOf(update) + ".part")));
    if (*c.message == '\0') {
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result.value().file, downloads(install) / (nameOf(update) + ".zip"));
      EXPECT_EQ(result.value().update, update);
      EXPECT_EQ(talvoro::testing::readFile(result.value().file), kBytes);
      // One report for each block, with done running 3, 6, 9, 10; done is a running sum and not
      // the size of the block.
      ASSERT_EQ(reports.size(), 4u);
      for (auto const& p : reports) {
        EXPECT_EQ(p.stage, Progress::Stage::download);
        EXPECT_EQ(p.total, 10u);
      }
      EXPECT_EQ(reports.front().done, 3u);
      EXPECT_EQ(reports.back().done, 10u);
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, c.code);
      EXPECT_EQ(result.error().message, c.message);
      EXPECT_FALSE(fs::exists(downloads(install) / (nameOf(update) + ".zip")));
    }
  }
}

// A refused update must cost neither a request nor a folder. Install creates only bin under the
// root, so a .brixupdate folder found afterwards could only come from the updater. Each row starts
// from an offer that would pass and spoils one thing. The two version rows call offerFor again, so
// their signature fits the changed version and the version itself is what gets refused.
TEST(UpdaterDownload, RefusesBeforeTouchingAnything) {
  struct Case {
    char const* name;
    std::function<void(UpdaterOptions&, AvailableUpdate&)> change;
    Error error;
  } const cases[] = {
      {"the running version", [](UpdaterOptions&, AvailableUpdate& u) { u = offerFor(kBytes, "1.0.0"); },
       {ErrorCode::invalidArgument, "version 1.0.0 is not newer than the running 1.0.0"}},
      {"an older version", [](UpdaterOptions&, AvailableUpdate& u) { u = offerFor(kBytes, "0.9.0"); },
       {ErrorCode::invalidArgument, "version 0.9.0 is not newer than the running 1.0.0"}},
      {"above the size limit", [](UpdaterOptions& o, AvailableUpdate&) { o.maxPackageBytes = 9; },
       {ErrorCode::tooLarge, "the package is larger than the limit"}},
      {"untrusted signature",
       [](UpdaterOptions& o, AvailableUpdate&) { o.publicKeys = {base64Of(otherKey().publicKey)}; },
       {ErrorCode::badSignature, "the update's signature doesn't verify with any trusted key"}},
      {"no client", [](UpdaterOptions& o, AvailableUpdate&) { o.http = nullptr; },
       {ErrorCode::invalidArgument, "no HTTP client: set UpdaterOptions::http"}},
      {"capital scheme", [](UpdaterOptions&, AvailableUpdate& u) { u.url = "HTTPS://example.test/p.zip"; },
       {ErrorCode::invalidArgument, "the package URL must be https"}},
      {"stored problem", [](UpdaterOptions& o, AvailableUpdate&) { o.appId = "Bad"; },
       {ErrorCode::invalidArgument, "appId \"Bad\" is not [a-z0-9][a-z0-9._-]{0,63}"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    install.http->body = kBytes;
    auto options = install.options();
    auto update = offerFor(kBytes);
    // Changes come before the Updater is built because some rows spoil its options; the bad appId
    // is noted at construction and handed back by download.
    c.change(options, update);
    Updater updater(options);
    auto const result = updater.download(update, {}, {});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(install.http->calls, 0);
    EXPECT_FALSE(fs::exists(install.root() / ".brixupdate"));
  }

  // A size exactly at the limit passes.
  Install install;
  install.http->body = kBytes;
  auto options = install.options();
  // Together with the row that sets 9 for the same ten bytes, this pins the limit as inclusive.
  options.maxPackageBytes = 10;
  Updater updater(options);
  EXPECT_TRUE(updater.download(offerFor(kBytes), {}, {}).ok());
}

// Plants the package under its final name, so a hit can be told by zero requests and by reports of
// the verify stage alone.
TEST(UpdaterDownload, ReusesACachedPackageThatStillVerifies) {
  Install install;
  install.http->body = kBytes;
  auto const update = offerFor(kBytes);
  fs::create_directories(downloads(install));
  auto const cached = downloads(install) / (nameOf(update) + ".zip");
  talvoro::testing::writeFile(cached, kBytes);

  Updater updater(install.options());
  std::vector<Progress> reports;
  auto const result = updater.download(update, [&](Progress const& p) { reports.push_back(p); }, {});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(result.value().file, cached);
  EXPECT_EQ(install.http->calls, 0);
  ASSERT_FALSE(reports.empty());
  for (auto const& p : reports) EXPECT_EQ(p.stage, Progress::Stage::verify);

  // A cached copy that no longer verifies is dropped and fetched again.
  talvoro::testing::writeFile(cached, "9876543210");
  // The planted "9876543210" has the signed length, so comparing sizes can't expose it; the hash
  // has to be computed again.
  auto const again = updater.download(update, {}, {});
  ASSERT_TRUE(again.ok()) << again.error().message;
  // The count covers both downloads of this test: none for the hit, one for the replacement.
  EXPECT_EQ(install.http->calls, 1);
  EXPECT_EQ(talvoro::testing::readFile(cached), kBytes);
  // Comparing the whole log also shows that the first, valid hit logged nothing.
  EXPECT_EQ(install.logs, std::vector<std::string>{"discarding a cached download that no longer verifies"});
}

TEST(UpdaterDownload, EmptiesAStaleTransferFile) {
  Install install;
  install.http->body = kBytes;
  auto const update = offerFor(kBytes);
  fs::create_directories(downloads(install));
  // Eleven bytes, one more than the package. Appending to them would give 21 bytes, and writing
  // over them without emptying the file would leave one stale byte at the end.
  talvoro::testing::writeFile(downloads(install) / (nameOf(update) + ".part"), "stale bytes");
  Updater updater(install.options());
  auto const result = updater.download(update, {}, {});
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(talvoro::testing::readFile(result.value().file), kBytes);
}

// A stopped transfer looks like another failure: with status 200 it is a body that ended at 2 of
// 10 bytes, with status 0 a network error. Both must come back as cancelled, so the stop has to be
// considered before size and status.
TEST(UpdaterDownload, StopEndsItAsCancelled) {
  for (std::int32_t status : {200, 0}) {
    SCOPED_TRACE(status);
    Install install;
    install.http->body = kBytes;
    install.http->blockSize = 2;
    install.http->status = status;
    std::stop_source source;
    install.http->beforeBlock = [&](std::size_t index) {
      // The client looks at the token right after this hook, so block 1 is never delivered and
      // only the two bytes of block 0 arrive.
      if (index == 1) source.request_stop();
    };
    Updater updater(install.options());
    auto const update = offerFor(kBytes);
    auto const result = updater.download(update, {}, source.get_token());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (Error{ErrorCode::cancelled, "cancelled"}));
    EXPECT_FALSE(fs::exists(downloads(install) / (nameOf(update) + ".part")));
    EXPECT_FALSE(fs::exists(downloads(install) / (nameOf(update) + ".zip")));
  }
}

TEST(UpdaterDownload, NeverReplacesAPackageThatAppearedMeanwhile) {
  Install install;
  install.http->body = kBytes;
  auto const update = offerFor(kBytes);
  auto const package = downloads(install) / (nameOf(update) + ".zip");
  install.http->beforeBlock = [&](std::size_t index) {
    // Runs once the request is under way, when the search for a cached package is already over.
    // The finished download then finds its final name taken and must fail, leaving the other
    // file's content as it is and removing its own .part.
    if (index == 0) talvoro::testing::writeFile(package, "someone else's");
  };
  Updater updater(install.options());
  auto const result = updater.download(update, {}, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(talvoro::testing::readFile(package), "someone else's");
  EXPECT_FALSE(fs::exists(downloads(install) / (nameOf(update) + ".part")));
}

}  // namespace
}  // namespace brixupdate
