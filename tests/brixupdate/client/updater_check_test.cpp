/*
 * Runs Updater::check against a fake HTTP client and compares the offer or error it returns, down
 * to the message text. A typical case builds an Install, sets the fake's body, status or error,
 * adjusts the options, and only then constructs the Updater and calls check. The tests follow a
 * check through its stages: refusals before any request, the transfer with its size bound and
 * cancellation, the choice of package, and the marking of versions that failed earlier. Cases
 * share no state, because each one gets its own Install.
 */
#include <gtest/gtest.h>

#include <stop_token>
#include <string>
#include <vector>

#include "tests/brixupdate/client/updater_fixture.h"

namespace brixupdate {
namespace {

using namespace brixupdate::testing;

// Thirteen bytes long. The size limit cases derive their limits from this length, but one expected
// message spells out 12, so changing the text means changing that message too.
std::string const kPackage = "package bytes";

// A manifest of `version` with one signed entry per platform name.
std::string manifestText(std::string const& version, std::vector<std::string> const& platforms,
                         std::string const& url = "https://example.test/p.zip", std::string const& app = "talvoro") {
  // App, version and notes are set before the loop because every entry is built from the same
  // values as the manifest around it.
  Manifest m;
  m.app = app;
  m.version = version;
  m.notes = "notes";
  for (auto const& platform : platforms) {
    m.packages.push_back(signedEntry(app, version, m.notes, platform, kPackage, testKey(), url));
  }
  // Sorting drops the order the caller listed. For macos-x64 and macos-universal the manifest
  // holds macos-universal first, so a test that expects macos-x64 proves that the order in the
  // options decides, not the order in the manifest.
  std::sort(m.packages.begin(), m.packages.end(),
            [](auto const& a, auto const& b) { return a.platform < b.platform; });
  return toJson(m);
}

// Each row pairs a manifest and an options change with one outcome. The rows also fix which checks
// still apply when nothing newer exists: a plain http package of the running version passes
// without an offer, while an untrusted signature fails even then.
TEST(UpdaterCheck, DecidesWhatToOffer) {
  struct Case {
    char const* name;
    std::string body;
    // Applied to the options before the Updater is built from them.
    std::function<void(UpdaterOptions&)> change;
    // The manifest's version is reported even when it is older than the running one or a
    // pre-release that isn't allowed; only the offer is left out.
    std::string latest;      // when it succeeds
    char const* offered;     // platform of the offered update; empty: none offered
    ErrorCode code;          // when it fails
    // Null is a third state: the check must fail with the given code, but its text isn't compared.
    // The damaged manifest uses it.
    char const* message;     // empty: it succeeds
  };
  // Lists macos-x64 first, so macos-universal is offered only when the manifest has no macos-x64
  // entry.
  auto const mac = [](UpdaterOptions& o) { o.platforms = {"macos-x64", "macos-universal"}; };
  auto const keep = [](UpdaterOptions&) {};
  Case const cases[] = {
      {"newer for this platform", manifestText("2.0.0", {"linux-x64"}), keep, "2.0.0", "linux-x64", {}, ""},
      {"first platform preferred", manifestText("2.0.0", {"macos-x64", "macos-universal"}), mac, "2.0.0",
       "macos-x64", {}, ""},
      {"second platform when alone", manifestText("2.0.0", {"macos-universal"}), mac, "2.0.0", "macos-universal",
       {}, ""},
      {"only another platform", manifestText("2.0.0", {"linux-x64"}), mac, "", "", ErrorCode::noPackage,
       "the manifest has no package for this platform"},
      {"no platforms at all", manifestText("2.0.0", {"linux-x64"}), [](UpdaterOptions& o) { o.platforms.clear(); },
       "", "", ErrorCode::noPackage, "the manifest has no package for this platform"},
      {"the running version", manifestText("1.0.0", {"linux-x64"}), keep, "1.0.0", "", {}, ""},
      {"an older version", manifestText("0.9", {"linux-x64"}), keep, "0.9", "", {}, ""},
      {"pre-release not allowed", manifestText("2.0.0-beta.1", {"linux-x64"}), keep, "2.0.0-beta.1", "", {}, ""},
      {"pre-release allowed", manifestText("2.0.0-beta.1", {"linux-x64"}),
       [](UpdaterOptions& o) { o.allowPrerelease = true; }, "2.0.0-beta.1", "linux-x64", {}, ""},
      {"plain http package", manifestText("2.0.0", {"linux-x64"}, "http://example.test/p.zip"), keep, "", "",
       ErrorCode::invalidManifest, "the package URL must be https"},
      {"plain http package allowed", manifestText("2.0.0", {"linux-x64"}, "http://example.test/p.zip"),
       [](UpdaterOptions& o) { o.requireHttps = false; }, "2.0.0", "linux-x64", {}, ""},
      {"plain http package of the running version", manifestText("1.0.0", {"linux-x64"}, "http://example.test/p.zip"),
       keep, "1.0.0", "", {}, ""},
      {"package at the size limit", manifestText("2.0.0", {"linux-x64"}),
       [](UpdaterOptions& o) { o.maxPackageBytes = kPackage.size(); }, "2.0.0", "linux-x64", {}, ""},
      {"package above the size limit", manifestText("2.0.0", {"linux-x64"}),
       [](UpdaterOptions& o) { o.maxPackageBytes = kPackage.size() - 1; }, "", "", ErrorCode::tooLarge,
       "the package is larger than the limit of 12 bytes"},
      {"another application", manifestText("2.0.0", {"linux-x64"}, "https://example.test/p.zip", "other"), keep,
       "", "", ErrorCode::wrongApp, "the manifest is for \"other\", not \"talvoro\""},
      {"untrusted key", manifestText("2.0.0", {"linux-x64"}),
       [](UpdaterOptions& o) { o.publicKeys = {base64Of(otherKey().publicKey)}; }, "", "", ErrorCode::badSignature,
       "the linux-x64 package's signature doesn't verify with any trusted key"},
      {"untrusted key, no newer version", manifestText("1.0.0", {"linux-x64"}),
       [](UpdaterOptions& o) { o.publicKeys = {base64Of(otherKey().publicKey)}; }, "", "", ErrorCode::badSignature,
       "the linux-x64 package's signature doesn't verify with any trusted key"},
      {"second of two keys", manifestText("2.0.0", {"linux-x64"}),
       [](UpdaterOptions& o) { o.publicKeys = {base64Of(otherKey().publicKey), base64Of(testKey().publicKey)}; },
       "2.0.0", "linux-x64", {}, ""},
      {"damaged manifest", "{\"format\": 1", keep, "", "", ErrorCode::invalidManifest, nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    install.http->body = c.body;
    auto options = install.options();
    c.change(options);
    Updater updater(options);
    auto const result = updater.check({});
    // The null test must come first, since reading the first character through a null pointer is
    // undefined. A null message therefore falls through to the failure branch.
    if (c.message && *c.message == '\0') {
      // A failed ASSERT leaves the whole test function, so the rows after it don't run; a failed
      // EXPECT lets them go on.
      ASSERT_TRUE(result.ok()) << result.error().message;
      EXPECT_EQ(result.value().latest, c.latest);
      if (*c.offered == '\0') {
        EXPECT_FALSE(result.value().update.has_value());
      } else {
        ASSERT_TRUE(result.value().update.has_value());
        auto const& u = *result.value().update;
        EXPECT_EQ(u.platform, c.offered);
        EXPECT_EQ(u.version, c.latest);
        EXPECT_EQ(u.size, kPackage.size());
        EXPECT_EQ(u.notes, "notes");
        EXPECT_TRUE(u.failedBefore.empty());
      }
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, c.code);
      if (c.message) {
        EXPECT_EQ(result.error().message, c.message);
      }
    }
    // Checked for failures as well as successes: every row here gets as far as requesting the
    // manifest, so its error comes from judging the answer.
    EXPECT_EQ(install.http->lastUrl, "https://example.test/desktop/update.json");
    // A check must leave the install folder without a .brixupdate directory, whatever its outcome.
    EXPECT_FALSE(std::filesystem::exists(install.root() / ".brixupdate"));
  }
}

// The accepted range is 200 to 299. The rows 199 and 300 sit just outside it, and 304 counts as a
// failure like any other status. The body is a valid manifest throughout, so only the status can
// cause the refusal.
TEST(UpdaterCheck, JudgesTheTransfer) {
  struct Case {
    std::int32_t status;
    char const* message;  // empty: accepted
  } const cases[] = {
      {200, ""},
      {204, ""},
      {299, ""},
      {199, "the manifest request failed with HTTP 199"},
      {300, "the manifest request failed with HTTP 300"},
      {304, "the manifest request failed with HTTP 304"},
      {404, "the manifest request failed with HTTP 404"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.status);
    Install install;
    install.http->body = manifestText("2.0.0", {"linux-x64"});
    install.http->status = c.status;
    Updater updater(install.options());
    auto const result = updater.check({});
    if (*c.message == '\0') {
      EXPECT_TRUE(result.ok());
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, ErrorCode::httpStatus);
      EXPECT_EQ(result.error().message, c.message);
    }
  }

  // Status 0 together with an error text stands for a transfer that got no HTTP answer. It must be
  // reported as a network error carrying that text, not as "HTTP 0".
  Install install;
  install.http->status = 0;
  install.http->error = "connection refused";
  install.http->body.clear();
  Updater updater(install.options());
  auto const failed = updater.check({});
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().code, ErrorCode::network);
  EXPECT_EQ(failed.error().message, "can't fetch the manifest: connection refused");
}

TEST(UpdaterCheck, BoundsTheManifestWhileItArrives) {
  Install install;
  auto const body = manifestText("2.0.0", {"linux-x64"});
  install.http->body = body;
  auto options = install.options();
  // The limit is inclusive: a body of exactly this many bytes is accepted, and one byte less in
  // the limit refuses the same body.
  options.maxManifestBytes = body.size();
  {
    Updater exact(options);
    EXPECT_TRUE(exact.check({}).ok());
  }
  options.maxManifestBytes = body.size() - 1;
  Updater over(options);
  auto const result = over.check({});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, ErrorCode::tooLarge);
  EXPECT_EQ(result.error().message, "the manifest is larger than " + std::to_string(body.size() - 1) + " bytes");
  // The size must be judged while blocks arrive. An updater that took in the whole body and
  // measured it afterwards would return the same error, but it would fail these two expectations.
  EXPECT_TRUE(install.http->aborted);
  EXPECT_LT(install.http->delivered, body.size() - 1);
}

// Cancellation takes precedence over how the transfer ended. Status 200 covers a transfer that
// looks successful, and status 0 one that looks like a network failure; both must give the same
// error, without the "reset" text.
TEST(UpdaterCheck, StopEndsItAsCancelled) {
  for (std::int32_t status : {200, 0}) {
    SCOPED_TRACE(status);
    Install install;
    install.http->body = manifestText("2.0.0", {"linux-x64"});
    install.http->status = status;
    install.http->error = "reset";
    std::stop_source source;
    install.http->beforeBlock = [&](std::size_t index) {
      // The stop comes in the middle of the transfer, before the block with index 2. The manifest
      // has to span enough blocks to reach that index, otherwise no stop is requested.
      if (index == 2) source.request_stop();
    };
    // The fake goes on handing blocks over: the handler itself must refuse them.
    Updater updater(install.options());
    auto const result = updater.check(source.get_token());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), (Error{ErrorCode::cancelled, "cancelled"}));
  }
}

// Bad options don't surface while the Updater is constructed; check returns them as an error, and
// the call count of zero shows that it did so before using the client.
TEST(UpdaterCheck, RefusesBeforeAnyRequest) {
  struct Case {
    char const* name;
    std::function<void(UpdaterOptions&)> change;
    Error error;
  } const cases[] = {
      {"stored problem", [](UpdaterOptions& o) { o.currentVersion = "x"; },
       {ErrorCode::invalidArgument, "currentVersion \"x\" is not a valid version"}},
      {"no client", [](UpdaterOptions& o) { o.http = nullptr; },
       {ErrorCode::invalidArgument, "no HTTP client: set UpdaterOptions::http (this platform has no default)"}},
      {"plain http manifest", [](UpdaterOptions& o) { o.manifestUrl = "http://example.test/update.json"; },
       {ErrorCode::invalidArgument, "the manifest URL must be https"}},
      {"capital scheme", [](UpdaterOptions& o) { o.manifestUrl = "HTTPS://example.test/update.json"; },
       {ErrorCode::invalidArgument, "the manifest URL must be https"}},
      {"short address", [](UpdaterOptions& o) { o.manifestUrl = "https:/"; },
       {ErrorCode::invalidArgument, "the manifest URL must be https"}},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    auto options = install.options();
    c.change(options);
    Updater updater(options);
    auto const result = updater.check({});
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // Also holds for the row without a client: only the options lose theirs, so the fake in
    // install can still be asked for its count.
    EXPECT_EQ(install.http->calls, 0);
  }
}

// A recorded failure doesn't withhold the update; it is still offered, with the failure attached.
// An empty detail becomes "it rolled back", so failedBefore being non-empty is what marks the
// version. Of several entries for one version the last read wins, and the user's history is read
// after the install's.
TEST(UpdaterCheck, MarksAVersionThatFailedBefore) {
  struct Case {
    char const* name;
    std::string installHistory;
    std::string userHistory;
    char const* failedBefore;
    char const* failedReason;
  } const cases[] = {
      {"no history", "", "", "", ""},
      {"empty detail", R"({"failed":[{"version":"2.0.0","reason":"exited","detail":""}]})", "", "it rolled back",
       "exited"},
      {"with detail",
       R"({"failed":[{"version":"2.0.0","reason":"exited","detail":"the new version stopped while starting"}]})", "",
       "the new version stopped while starting", "exited"},
      {"later entry wins",
       R"({"failed":[{"version":"2.0.0","reason":"io","detail":"first"},{"version":"2.0.0","reason":"in-use","detail":"second"}]})",
       "", "second", "in-use"},
      {"the user's history is read last", R"({"failed":[{"version":"2.0.0","reason":"io","detail":"install"}]})",
       R"({"failed":[{"version":"2.0.0","reason":"exited","detail":"user"}]})", "user", "exited"},
      {"another version", R"({"failed":[{"version":"1.5.0","reason":"io","detail":"x"}]})", "", "", ""},
      {"damaged history", R"({"failed":[)", "", "", ""},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Install install;
    install.http->body = manifestText("2.0.0", {"linux-x64"});
    // An empty string writes no file at all, so those rows test an absent history. The damaged row
    // does write one, and check must then succeed as if there were no history.
    if (!c.installHistory.empty()) {
      std::filesystem::create_directories(install.root() / ".brixupdate");
      talvoro::testing::writeFile(install.root() / ".brixupdate" / "history.json", c.installHistory);
    }
    if (!c.userHistory.empty()) {
      std::filesystem::create_directories(install.userRoot());
      talvoro::testing::writeFile(install.userRoot() / "history.json", c.userHistory);
    }
    Updater updater(install.options());
    auto const result = updater.check({});
    ASSERT_TRUE(result.ok()) << result.error().message;
    ASSERT_TRUE(result.value().update.has_value());
    EXPECT_EQ(result.value().update->failedBefore, c.failedBefore);
    EXPECT_EQ(result.value().update->failedReason, c.failedReason);
  }
}

}  // namespace
}  // namespace brixupdate
