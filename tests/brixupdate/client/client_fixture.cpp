/*
 * Builds a temporary installation with a real updater over it and records what that updater logs
 * and launches. The constructor lays out the program files first and then replaces the lock
 * timeout, process identity and launcher with predictable ones; writeAttempt adds an update
 * attempt on disk.
 */
#include "tests/brixupdate/client/client_fixture.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/install/Journal.h"

namespace fs = std::filesystem;

namespace brixupdate::testing {

void put(fs::path const& file, std::string const& bytes) {
  fs::create_directories(file.parent_path());
  talvoro::testing::writeFile(file, bytes);
}

std::vector<std::string> entries(fs::path const& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error_code form doesn't throw on a missing path, and a plain file also gives an empty
  // list.
  if (!fs::is_directory(folder, ec)) return names;
  for (auto const& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// A fixed seed gives the same key on each run.
std::string testKey() {
  std::array<std::uint8_t, 32> seed{};
  seed[0] = 11;
  auto const secret = SecretKey::fromSeed(seed);
  return toBase64(ByteView(secret.publicKey.data(), secret.publicKey.size()));
}

}  // namespace

Installation::Installation(std::string version) : installDir(dir / "prefix"), userDir(dir / "user") {
  put(installDir / "bin" / "talvoro", "old program");
  put(installDir / "bin" / "brixupdate-apply", "installer");
  UpdaterOptions options;
  options.appId = "talvoro";
  options.currentVersion = std::move(version);
  options.manifestUrl = "https://example.test/desktop/update.json";
  options.publicKeys = {testKey()};
  options.installDir = installDir;
  options.executable = "bin/talvoro";
  options.userWorkspace = userDir;
  // Both callbacks hold this, so the Installation must stay at its address while the updater
  // lives.
  options.log = [this](std::string_view line) { lines.emplace_back(line); };
  options.launchPlain = [this](HelperLaunch const& launch) {
    launches.push_back(launch);
    return launchAnswer;
  };
  made = std::make_unique<Updater>(std::move(options));
  state().lockTimeout = std::chrono::milliseconds(50);
  // Tests compare these two numbers with the installer's arguments.
  state().self = [] { return ProcessIdentity{4321, 1700000000}; };
}

// Outcome, reported and lastError keep their defaults; callers change the returned journal and
// write it again.
Journal Installation::writeAttempt(std::string const& id, JournalState state, std::string const& to) {
  Journal journal;
  journal.id = id;
  journal.app = "talvoro";
  journal.from = "1.0.0";
  journal.to = to;
  journal.state = state;
  journal.executable = "bin/talvoro";
  journal.package = std::string(64, 'c');
  put(workspace().stage(id) / "bin" / "talvoro", "new program");
  put(workspace().backup(id) / "bin" / "talvoro", "old program");
  put(workspace().journal(), toJson(journal));
  return journal;
}

}  // namespace brixupdate::testing
