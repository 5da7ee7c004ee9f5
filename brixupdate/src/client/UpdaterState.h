// The updater's private state and the operations its steps share. Only the
// updater's own files and tests include this.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/client/Updater.h"
#include "brixupdate/src/core/Signature.h"
#include "brixupdate/src/core/Version.h"
#include "brixupdate/src/install/Elevation.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Workspace.h"

namespace brixupdate {

// One version that was rolled back on this computer, from a history file.
struct PastFailure {
  std::string reason;
  std::string detail;

  friend bool operator==(PastFailure const&, PastFailure const&) = default;
};

// The install folder the running executable belongs to; empty when none is
// found.
std::filesystem::path findInstallDir(std::filesystem::path const& executable, Layout layout);

struct Updater::Impl {
  // Validates the options against the running executable's path and keeps
  // the first problem found. Touches no file.
  Impl(UpdaterOptions options, std::filesystem::path const& runningExecutable);

  // --- fixed at construction -------------------------------------------
  UpdaterOptions options;  // installDir absolute and normalised
  Workspace workspace;
  std::vector<PublicKey> keys;
  std::optional<Version> current;
  std::optional<Error> problem;
  std::filesystem::path executable;  // relative to the install folder
  std::filesystem::path helper;      // relative to the install folder
  std::vector<std::string> preserve;  // normalised, "/"-separated
  UserWorkspace user;
  std::unique_ptr<FileSystem> files = std::make_unique<LocalFileSystem>();

  // --- what tests may replace ------------------------------------------
  // The wait for the workspace lock of start-up, prepare and launch.
  std::chrono::milliseconds lockTimeout{5000};
  // Bytes available to this user on the volume holding `folder`; none when
  // the system can't tell.
  std::function<std::optional<std::uint64_t>(std::filesystem::path const& folder)> availableSpace;
  // This process as the installer should wait for it.
  std::function<ProcessIdentity()> self = [] { return currentProcess(); };

  void log(std::string_view text) const;

  // --- the installer hand-over -----------------------------------------
  Result<Unit> startHelper(std::string const& id, bool repair);
  Result<Unit> startPlain(HelperLaunch const& launch);
  Result<Unit> startElevatedHelper(std::string const& id, std::filesystem::path const& requestPath);

  // --- download and prepare --------------------------------------------
  Result<Unit> verifyUpdate(AvailableUpdate const& update);
  Result<InstallConfig> installConfig();
  std::string fromTarget(std::filesystem::path const& path) const;
  ElevationRequest requestFor(std::string const& id) const;

  // --- journal, history and attempt helpers (History.cpp) ---------------
  // Whether this installation can only be changed by an administrator.
  Result<bool> elevation();
  Result<Journal> loadJournal();
  Result<Unit> saveJournal(Journal const& journal);
  void archiveJournal(std::string const& label);
  void retire(std::string const& id);
  void recordFailure(Journal const& journal, std::filesystem::path const& history);
  // Version text -> the roll-back's reason and detail; later entries win,
  // the per-user history after the install workspace's.
  std::map<std::string, PastFailure> failures();

  // Deletes write probes left in the install folder; the caller holds the
  // workspace lock (Cleanup.cpp).
  void removeProbes();

  // --- start-up (Startup.cpp) -------------------------------------------
  void startupElevated(StartupReport& report);
};

// Starts a program with administrator rights; on this system it refuses.
Result<ProcessIdentity> startElevated(std::filesystem::path const& program, std::vector<std::string> const& args,
                                      std::filesystem::path const& cwd);

}  // namespace brixupdate
