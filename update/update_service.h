// The bridge between the GUI and the update library: made at start when this
// copy of the program updates itself, it runs the updater's blocking steps on
// the executor's workers (check, download with preparation, clean-up) or on
// the GUI thread (start-up, launch), brings results and progress back to the
// GUI thread, and logs failures as "update: " lines.
//
// Every call is made on the GUI thread, and every callback runs there. After
// stop() or destruction no callback runs again; work still running holds the
// updater and ends early.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/cancel.h"
#include "base/executor.h"
#include "base/sequence_checker.h"
#include "brixupdate/src/client/Updater.h"
#include "update/http_client.h"

namespace talvoro::update {

// What a build supplies to the service. The program's own come from its build
// settings; an empty address or key means this build never updates itself.
struct ServiceSettings {
  std::string manifestUrl;  // https, path "/desktop/update.json"
  std::string publicKey;    // Ed25519, 32 bytes in base64
  HttpSettings http;
};

// True when the install folder's update workspace holds a journal: an
// update attempt that start-up must look at.
bool hasUpdateJournal(std::filesystem::path const& installDir);

class UpdateService {
 public:
  using CheckDone = std::function<void(brixupdate::Result<brixupdate::CheckResult>)>;
  using FetchProgress = std::function<void(brixupdate::Progress const&)>;
  using FetchDone = std::function<void(brixupdate::Result<brixupdate::PreparedUpdate>)>;

  // No service when this is not a packaged build (no Resources/brixupdate.json
  // beside the executable's folder) or the build has no update settings,
  // unless an update attempt is recorded: start-up must repair or report it.
  static std::unique_ptr<UpdateService> create(Executor& executor, std::string version,
                                               std::filesystem::path const& executableFolder);
  static std::unique_ptr<UpdateService> create(Executor& executor, std::string version,
                                               std::filesystem::path const& executableFolder,
                                               ServiceSettings const& settings);

  UpdateService(Executor& executor, std::string version, std::unique_ptr<brixupdate::Updater> updater);
  ~UpdateService();
  UpdateService(UpdateService const&) = delete;
  UpdateService& operator=(UpdateService const&) = delete;

  // Blocks: confirms, repairs or reports the last attempt.
  brixupdate::StartupReport startup();
  // Clears the workspace on a worker.
  void cleanup();
  // False, and `done` never called, while a check or fetch runs.
  bool check(CheckDone done);
  // Downloads and prepares on one worker; false while a check or fetch runs.
  bool fetch(brixupdate::AvailableUpdate const& update, FetchProgress progress, FetchDone done);
  // Blocks: starts the installer. The caller ends the program on success.
  brixupdate::Result<brixupdate::Unit> launch(brixupdate::PreparedUpdate const& prepared);
  // Ends running work early and drops every later callback. Never blocks.
  void stop();

  bool isBusy() const { return busy; }
  std::string const& appVersion() const { return version; }

 private:
  Executor& executor;
  std::string version;
  // Shared with the work on workers, which may outlive the service.
  std::shared_ptr<brixupdate::Updater> updater;
  CancelScope stopped;
  bool busy = false;
  TALVORO_SEQUENCE_CHECKER(sequence);  // every call: GUI thread only
};

}  // namespace talvoro::update
