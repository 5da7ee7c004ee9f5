// The installer's administrator path: the elevated install, which swaps an
// update into an installation only administrators may change, and the
// waiter, which follows it as the user and relaunches the program. Both are
// compiled everywhere; on this system the administrator checks always fail,
// so the elevated install refuses before it touches anything.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "brixupdate/src/core/Log.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/Apply.h"
#include "brixupdate/src/install/Elevation.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/platform/Process.h"

namespace brixupdate {

struct ElevatedEnvironment {
  using FolderCheck = std::function<Result<Unit>(std::filesystem::path const&)>;

  // The installation to update, found from the installer's own location.
  std::filesystem::path install;
  // Succeeds when only administrators can change the folder.
  FolderCheck checkAdminOnly;
  // Makes a folder changeable by administrators only.
  FolderCheck restrictToAdmins;
  std::chrono::milliseconds lockTimeoutMs{30000};
  std::chrono::milliseconds pollMs{100};
  std::uint64_t maxPackageBytes = 4294967296ull;
  std::uint64_t maxExpandedBytes = 17179869184ull;
  std::uint64_t maxEntries = 200000;
};

// Installs (or repairs) the request's attempt as administrator. Launches no
// program; the waiter relaunches the program as the user.
ApplyResult runElevated(ElevationRequest const& request, std::optional<ProcessIdentity> const& app, FileSystem& files,
                        ApplyHost& host, LogFn const& log, ElevatedEnvironment const& env);

// Follows the elevated install of the request's attempt as the user:
// relaunches the program once the journal shows the swap or the roll-back,
// and notes an early exit of the new version for the elevated side.
ApplyResult runWaiter(ElevationRequest const& request, std::optional<ProcessIdentity> const& app,
                      std::optional<ProcessIdentity> const& elevated, FileSystem& files, ApplyHost& host,
                      LogFn const& log, std::chrono::milliseconds poll);

}  // namespace brixupdate
