/*
 * Builds the signed offers, the scripted HTTP answers and the small installation that the
 * updater's tests run on. Keys come from fixed seeds, so a signature made by signedEntry or
 * offerFor verifies with the key that Install::options() lists. The Install object owns the client
 * and the log lines, and the options refer back to both, which lets a test script the client
 * beforehand and inspect it afterwards.
 */
#include "tests/brixupdate/client/updater_fixture.h"

#include <algorithm>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Sha256.h"
#include "tests/brixupdate/package/zip_writer.h"

namespace brixupdate::testing {

namespace {
// Only the first seed byte varies, so the same number gives the same key in each run and different
// numbers give different seeds.
SecretKey keyFrom(std::uint8_t first) {
  std::array<std::uint8_t, 32> seed{};
  seed[0] = first;
  return SecretKey::fromSeed(seed);
}
}  // namespace

SecretKey const& testKey() {
  static SecretKey const key = keyFrom(1);
  return key;
}

SecretKey const& otherKey() {
  static SecretKey const key = keyFrom(2);
  return key;
}

std::string base64Of(PublicKey const& key) { return toBase64(ByteView(key.data(), key.size())); }

HttpResponse FakeHttp::get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                          std::chrono::milliseconds timeout) {
  // Counts across calls, while aborted and delivered start afresh with each one.
  ++calls;
  lastUrl = url;
  lastTimeout = timeout;
  aborted = false;
  delivered = 0;
  std::size_t index = 0;
  // blockSize must be above zero, or `at` would not advance.
  for (std::size_t at = 0; at < body.size(); at += blockSize, ++index) {
    if (beforeBlock) beforeBlock(index);
    // Checked after the hook, so a stop requested there already holds back this block.
    if (stop.stop_requested()) break;
    auto const n = std::min(blockSize, body.size() - at);
    std::span<std::uint8_t const> block(reinterpret_cast<std::uint8_t const*>(body.data() + at), n);
    if (!onChunk(block)) {
      aborted = true;
      break;
    }
    delivered += n;
  }
  // A stop or a refusing handler doesn't change the scripted status; the caller has to notice
  // either by itself. The error text goes out only with status 0.
  return HttpResponse{status, status == 0 ? error : std::string()};
}

PackageEntry signedEntry(std::string const& app, std::string const& version, std::string const& notes,
                         std::string const& platform, std::string const& bytes, SecretKey const& key,
                         std::string const& url) {
  PackageEntry entry{platform, url, bytes.size(), Sha256::of(asBytes(bytes)), {}};
  // The statement is built from the entry, so platform, URL, size and hash must be in place before
  // signing.
  entry.signature = key.sign(asBytes(packageStatement(app, version, notes, entry)));
  return entry;
}

AvailableUpdate offerFor(std::string const& bytes, std::string const& version, std::string const& app) {
  auto const entry = signedEntry(app, version, "notes", "linux-x64", bytes, testKey());
  AvailableUpdate u;
  u.version = version;
  // Must be the same notes that were signed above, since they are part of the statement.
  u.notes = "notes";
  u.platform = entry.platform;
  u.url = entry.url;
  u.size = entry.size;
  u.sha256 = entry.sha256;
  u.signature = entry.signature;
  return u;
}

Install::Install() {
  std::filesystem::create_directories(root() / "bin");
  talvoro::testing::writeFile(root() / "bin" / "talvoro", "version 1");
  talvoro::testing::writeFile(root() / "bin" / "brixupdate-apply", "installer 1");
}

UpdaterOptions Install::options() {
  UpdaterOptions o;
  o.appId = "talvoro";
  o.currentVersion = "1.0.0";
  o.manifestUrl = "https://example.test/desktop/update.json";
  o.publicKeys = {base64Of(testKey().publicKey)};
  o.http = http;
  o.installDir = root();
  o.executable = "bin/talvoro";
  o.userWorkspace = userRoot();
  // Captures this: the Install must stay in place for as long as an Updater made from these
  // options may log.
  o.log = [this](std::string_view line) { logs.emplace_back(line); };
  return o;
}

std::string packageZip(std::string const& version) {
  // The version is written into both binaries, so reading a file back tells a new one ("version
  // 2.0.0") from the installed "version 1".
  return makeZip({file("bin/talvoro", "version " + version, 0100755),
                  file("bin/brixupdate-apply", "installer " + version, 0100755),
                  file("Resources/notes.txt", "what changed")});
}

}  // namespace brixupdate::testing
