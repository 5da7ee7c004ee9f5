// The main program's side of self-updating: one updater built from its
// options, whose steps find, fetch, stage and hand over an update, and which
// reports at the next start what became of it.
//
// Every step blocks its caller and starts no thread. Failures come back as
// `Result` values; the constructor never fails, it stores the first problem
// of its options and the steps that need them return it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/package/Verify.h"
#include "brixupdate/src/platform/Process.h"

namespace brixupdate {

// One start of an installer program.
struct HelperLaunch {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's own name
  std::filesystem::path cwd;

  friend bool operator==(HelperLaunch const&, HelperLaunch const&) = default;
};

// The answer of one GET: the HTTP status (0 when none arrived) and, when no
// status arrived, the transport's error text.
struct HttpResponse {
  std::int32_t status = 0;
  std::string error;
};

// The HTTP client the updater fetches the manifest and packages through.
class HttpClient {
 public:
  // Receives each block of the body in order; false aborts the transfer.
  using ChunkFn = std::function<bool(std::span<std::uint8_t const> block)>;

  virtual ~HttpClient() = default;
  // One blocking GET. Body bytes are handed over whatever the status; the
  // transfer ends early when `stop` is requested or `onChunk` says false,
  // and fails as a transport error once `timeout` (when above 0) has passed
  // since it began.
  virtual HttpResponse get(std::string const& url, ChunkFn const& onChunk, std::stop_token stop,
                           std::chrono::milliseconds timeout) = 0;
};

// Receives one finished log line, without level or line end.
using LogFn = std::function<void(std::string_view line)>;

// The platform's built-in HTTP client; this platform has none (empty).
std::shared_ptr<HttpClient> makeDefaultHttpClient(std::string_view name);
// The folder layout: <prefix>/bin/<program>, workspace <prefix>/.brixupdate.
Layout defaultLayout();
// "linux-x64".
std::vector<std::string> defaultPlatforms();

struct UpdaterOptions {
  std::string appId;
  std::string currentVersion;
  std::string manifestUrl;
  std::vector<std::string> publicKeys;  // base64 of 32 bytes each
  std::shared_ptr<HttpClient> http;
  // Empty: derived from the running executable. In the folder layout that
  // is the executable's folder, or its parent when the folder is "bin".
  std::filesystem::path installDir;
  std::filesystem::path executable;  // relative to installDir; empty: the running one
  // Relative to installDir; empty: "brixupdate-apply" beside the executable.
  std::filesystem::path helper;
  std::vector<std::string> platforms = defaultPlatforms();
  std::vector<std::filesystem::path> preserve;
  std::vector<std::string> relaunchArgs;
  Layout layout = defaultLayout();
  bool allowPrerelease = false;
  bool requireHttps = true;
  bool allowLinks = false;
  std::uint64_t maxManifestBytes = 1048576;
  // The whole manifest transfer, redirects included, must end within this.
  std::chrono::milliseconds manifestTimeout{60000};
  std::uint64_t maxPackageBytes = 4294967296ull;
  std::uint64_t maxExpandedBytes = 17179869184ull;
  std::uint64_t maxEntries = 200000;
  std::chrono::milliseconds exitMs{60000};
  std::chrono::milliseconds confirmMs{60000};
  std::int32_t retryAttempts = 20;
  std::chrono::milliseconds retryDelayMs{50};
  std::chrono::milliseconds retryMaxDelayMs{1000};
  LogFn log;
  std::function<Result<Unit>(HelperLaunch const&)> launchPlain;
  std::function<Result<ProcessIdentity>(HelperLaunch const&)> launchElevated;
  std::filesystem::path userWorkspace;  // empty: derived
};

// What a check found: the manifest's version as written, and the update when
// that version is offered.
struct CheckResult {
  std::string latest;
  std::optional<AvailableUpdate> update;
};

// A package on disk whose size, digest and signature were proved.
struct DownloadedUpdate {
  AvailableUpdate update;
  std::filesystem::path file;
};

// A staged attempt waiting to be launched.
struct PreparedUpdate {
  std::string id;
  std::string from;
  std::string to;
  bool elevated = false;

  friend bool operator==(PreparedUpdate const&, PreparedUpdate const&) = default;
};

enum class OutcomeResult : std::int32_t { updated = 0, rolledBack = 1 };

// How the previous attempt ended.
struct Outcome {
  OutcomeResult result = OutcomeResult::updated;
  std::string from;
  std::string to;
  std::string reason;  // the installer's reason code of a roll-back
  std::string detail;

  friend bool operator==(Outcome const&, Outcome const&) = default;
};

// What start-up found and did.
struct StartupReport {
  bool exitNow = false;     // an installer was started to repair: quit at once
  bool relaunched = false;  // BRIXUPDATE_RELAUNCH was set
  std::optional<Outcome> outcome;
  std::optional<PreparedUpdate> pending;
  std::optional<Error> problem;
};

// The outcome as one English sentence for the log and the user.
std::string describe(Outcome const& outcome);

class Updater {
 public:
  explicit Updater(UpdaterOptions options);
  ~Updater();
  Updater(Updater const&) = delete;
  Updater& operator=(Updater const&) = delete;
  Updater(Updater&&) = delete;
  Updater& operator=(Updater&&) = delete;

  // The absolute, normalised install folder.
  std::filesystem::path const& installDir() const;
  // Whether this user can change the installation.
  Result<Unit> checkWritable();

  // At program start: confirm, repair or report the last attempt.
  StartupReport startup();
  // Fetches the manifest and decides whether to offer its version.
  Result<CheckResult> check(std::stop_token stop);
  // Fetches the offered package into the downloads folder and proves it.
  Result<DownloadedUpdate> download(AvailableUpdate const& update, ProgressFn const& progress,
                                    std::stop_token stop);
  // Unpacks a downloaded package into a new attempt and writes its journal.
  Result<PreparedUpdate> prepare(DownloadedUpdate const& downloaded, ProgressFn const& progress,
                                 std::stop_token stop);
  // Starts the installer for a prepared attempt; the program then ends.
  Result<Unit> launch(PreparedUpdate const& prepared);
  // Removes what no attempt needs any more. Reports only through the log.
  void cleanup();

  // The private state, defined in UpdaterState.h for the library's own
  // files and tests (time-outs and the file system can be replaced there).
  struct Impl;
  Impl& state() { return *impl; }

 private:
  std::unique_ptr<Impl> impl;
};

}  // namespace brixupdate
