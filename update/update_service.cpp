/*
 * Decides whether this copy can update itself and, if so, keeps checks and downloads off the GUI
 * thread. create returns null or a service; check and fetch claim `busy`, hand their work to the
 * executor and release it in the completion, and an update found by check goes through fetch to
 * launch. Work on the executor holds the updater by shared pointer and the cancel token by value,
 * while completions hold a bare `this`, so the token must be cancelled before the service goes
 * away.
 */
#include "update/update_service.h"

#include <spdlog/spdlog.h>

#include <cstdint>
#include <system_error>
#include <utility>

#include "brixupdate/src/install/Workspace.h"
#include "talvoro/build_settings.h"

namespace talvoro::update {

namespace {

std::string describeError(brixupdate::Error const& error) {
  return error.message + " (" + brixupdate::toString(error.code) + ")";
}

// The last stage and whole percentage delivered to the GUI thread.
struct LastProgress {
  int stage = -1;
  std::int32_t percent = -1;
};

}  // namespace

bool hasUpdateJournal(std::filesystem::path const& installDir) {
  auto const journal = brixupdate::Workspace::forInstall(installDir, brixupdate::Layout::folder).journal();
  std::error_code error;
  // symlink_status doesn't follow a link, so even a dangling one counts as a journal. The error
  // code keeps a failed lookup from throwing; it then counts as no journal.
  return std::filesystem::exists(std::filesystem::symlink_status(journal, error));
}

std::unique_ptr<UpdateService> UpdateService::create(Executor& executor, std::string version,
                                                     std::filesystem::path const& executableFolder) {
  return create(executor, std::move(version), executableFolder,
                ServiceSettings{talvoro::build::updateManifestUrl, talvoro::build::updatePublicKey, {}});
}

std::unique_ptr<UpdateService> UpdateService::create(Executor& executor, std::string version,
                                                     std::filesystem::path const& executableFolder,
                                                     ServiceSettings const& settings) {
  // For "/opt/app/bin/" the parent path is only "/opt/app/bin", so the slash has to go first for
  // the next step to reach "/opt/app".
  auto folder = executableFolder;
  if (!folder.has_filename()) folder = folder.parent_path();  // a trailing "/"
  auto const prefix = folder.parent_path();
  std::error_code error;
  auto const status = std::filesystem::status(prefix / "Resources" / "brixupdate.json", error);
  bool const described = !error && std::filesystem::exists(status);
  // A swap moves the resources folder like every other entry: an attempt
  // cut off while it is out must still be repaired by start-up.
  bool const unfinished = !described && hasUpdateJournal(prefix);
  if (!described && !unfinished) {
    spdlog::info("update: not a packaged build, so it never updates itself");
    return nullptr;
  }
  // This branch comes first so that a build without an address or key can still repair the
  // attempt.
  if (unfinished) {
    spdlog::info("update: the install description is missing while an update attempt is recorded; repairing it");
  } else if (settings.manifestUrl.empty() || settings.publicKey.empty()) {
    spdlog::info("update: this build has no update address or key, so it never updates itself");
    return nullptr;
  }

  brixupdate::UpdaterOptions options;
  options.appId = "talvoro-desktop";
  options.currentVersion = version;
  options.manifestUrl = settings.manifestUrl;
  options.publicKeys = {settings.publicKey};
  options.http = std::make_shared<CprHttpClient>("Talvoro desktop/" + version, settings.http);
  options.log = [](std::string_view line) { spdlog::info("update: {}", line); };
  // The install folder is the one that holds bin/ and Resources/, and the
  // program is the running one inside the folder given.
  options.installDir = prefix;
  // The path is relative to the install folder, such as "bin/app", and stays unset when the
  // running program's path is unknown.
  if (auto const running = brixupdate::currentExecutable(); !running.empty())
    options.executable = folder.filename() / running.filename();
  auto updater = std::make_unique<brixupdate::Updater>(std::move(options));
  return std::make_unique<UpdateService>(executor, std::move(version), std::move(updater));
}

UpdateService::UpdateService(Executor& executor, std::string version, std::unique_ptr<brixupdate::Updater> updater)
    : executor(executor), version(std::move(version)), updater(std::move(updater)) {}

UpdateService::~UpdateService() { stop(); }

brixupdate::StartupReport UpdateService::startup() {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto report = updater->startup();
  if (report.problem) spdlog::warn("update: {}", describeError(*report.problem));
  return report;
}

void UpdateService::cleanup() {
  TALVORO_CHECK_SEQUENCE(sequence);
  // The job captures no `this`, so it can outlive the service. The token is read once, before the
  // clean-up starts; a later stop doesn't interrupt it here.
  executor.post([updater = updater, stop = stopped.token()] {
    if (!stop.cancelled()) updater->cleanup();
  });
}

bool UpdateService::check(CheckDone done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (busy) return false;
  busy = true;
  executor.run(
      stopped.token(), [updater = updater, stop = stopped.token().stopToken()] { return updater->check(stop); },
      [this, done = std::move(done)](brixupdate::Result<brixupdate::CheckResult> result) {
        // Released before `done` runs, so that `done` can start a fetch at once. The failure is
        // logged before that call too, because the result is moved into it.
        busy = false;
        if (!result.ok()) spdlog::info("update: check failed: {}", describeError(result.error()));
        done(std::move(result));
      });
  return true;
}

bool UpdateService::fetch(brixupdate::AvailableUpdate const& update, FetchProgress progress, FetchDone done) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (busy) return false;
  busy = true;
  // Touched only by the worker that runs this fetch.
  auto last = std::make_shared<LastProgress>();
  auto report = [pool = &executor, last, progress = std::move(progress),
                 stopped = stopped.token()](brixupdate::Progress const& p) {
    auto const percent = p.total == 0 ? std::int32_t{0} : static_cast<std::int32_t>(p.done * 100 / p.total);
    int const stage = static_cast<int>(p.stage);
    // 504 of 1000 bytes gives 50% and so does 509, so the second report is dropped; a new stage
    // passes even at an equal percentage. The starting -1 lets the first report through.
    if (stage == last->stage && percent == last->percent) return;
    last->stage = stage;
    last->percent = percent;
    if (stopped.cancelled()) return;
    pool->postUi([progress, stopped, p] {
      // Tested again on the GUI thread, since a stop can come between the post and this call. `p`
      // is captured by value because the worker's object may be gone by then.
      if (!stopped.cancelled()) progress(p);
    });
  };
  executor.run(
      stopped.token(),
      [updater = updater, update, report = std::move(report),
       stop = stopped.token().stopToken()]() -> brixupdate::Result<brixupdate::PreparedUpdate> {
        // A failed download leaves the job here, so prepare runs only on a finished one, and the
        // error still reaches `done`.
        auto downloaded = TRY(updater->download(update, report, stop));
        return updater->prepare(downloaded, report, stop);
      },
      [this, done = std::move(done)](brixupdate::Result<brixupdate::PreparedUpdate> result) {
        busy = false;
        if (!result.ok()) spdlog::warn("update: download failed: {}", describeError(result.error()));
        done(std::move(result));
      });
  return true;
}

brixupdate::Result<brixupdate::Unit> UpdateService::launch(brixupdate::PreparedUpdate const& prepared) {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto result = updater->launch(prepared);
  if (!result.ok()) spdlog::warn("update: launch failed: {}", describeError(result.error()));
  return result;
}

// No method here renews the scope, so a stopped service stays stopped.
void UpdateService::stop() { stopped.cancel(); }

}  // namespace talvoro::update
