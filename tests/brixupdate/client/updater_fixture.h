// What the updater's tests share: a signing key, a scripted HTTP client,
// signed manifests and packages, and an installation in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/client/UpdaterState.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Signature.h"
#include "tests/support/temp_dir.h"

namespace brixupdate::testing {

SecretKey const& testKey();
SecretKey const& otherKey();
std::string base64Of(PublicKey const& key);

// Answers every GET with a scripted body, cut into blocks, and a status.
class FakeHttp : public HttpClient {
 public:
  std::int32_t status = 200;
  std::string error;
  std::string body;
  std::size_t blockSize = 7;
  // Called before each block is handed over, with the block's index.
  std::function<void(std::size_t)> beforeBlock;

  int calls = 0;
  std::string lastUrl;
  bool aborted = false;   // the handler said false
  std::size_t delivered = 0;  // bytes the handler accepted
  std::chrono::milliseconds lastTimeout{-1};

  HttpResponse get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                   std::chrono::milliseconds timeout) override;
};

// A manifest entry for `platform` whose package is `bytes`, signed by `key`.
PackageEntry signedEntry(std::string const& app, std::string const& version, std::string const& notes,
                         std::string const& platform, std::string const& bytes, SecretKey const& key,
                         std::string const& url = "https://example.test/p.zip");

// The update a check would offer for `bytes` (signed with the test key).
AvailableUpdate offerFor(std::string const& bytes, std::string const& version = "2.0.0",
                         std::string const& app = "talvoro");

// An installation of version 1.0.0 at <dir>/app (bin/talvoro and
// bin/brixupdate-apply), with the user workspace at <dir>/user.
struct Install {
  talvoro::testing::TempDir dir;
  std::shared_ptr<FakeHttp> http = std::make_shared<FakeHttp>();
  std::vector<std::string> logs;

  Install();
  std::filesystem::path root() const { return dir.path() / "app"; }
  std::filesystem::path userRoot() const { return dir.path() / "user"; }
  UpdaterOptions options();
};

// A zip of the version-2 tree: bin/talvoro, bin/brixupdate-apply and a notes file.
std::string packageZip(std::string const& version = "2.0.0");

}  // namespace brixupdate::testing
