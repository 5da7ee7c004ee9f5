// The moves that turn the installed version into the staged one, and the
// swapper that carries them out with retries, records its progress durably
// and takes them back in reverse.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Log.h"
#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/install/FileSystem.h"
#include "brixupdate/src/install/Journal.h"
#include "brixupdate/src/install/Workspace.h"

namespace brixupdate {

// The renames of one swap, in the order they run. Reads only.
//
// A bundle is swapped as one entry. A folder install is swapped entry by
// entry at its top level; the preserved paths that the install has are
// carried from the old tree into the new one first (the update's own copy,
// found without regard to letter case, is set aside).
Result<std::vector<Move>> planSwap(FileSystem& files, Workspace const& workspace, std::string_view id,
                                   std::vector<std::string> const& preserve, std::string_view executable);

// The folder, directly inside an installation, that holds its resources
// and its install description.
inline constexpr std::string_view kResourcesFolder = "Resources";

// The top-level entries of a folder install (`installed`, as listed) that
// are nobody's the updater knows: not the installed version's own (its
// program's folder, its resources folder, the preserved paths), not the
// update's (`shipped`, the package's top-level names) and not the
// workspace's. Letter case does not matter. An install folder other
// programs share holds such entries, and an update must not move them.
std::vector<std::string> foreignEntries(std::vector<std::string> const& installed,
                                        std::vector<std::string> const& shipped,
                                        std::vector<std::string> const& preserve, std::string_view executable);
// The refusal to update an install folder holding `foreign` entries.
Error foreignEntriesError(std::vector<std::string> const& foreign);

class Swapper {
 public:
  using SleepFn = std::function<void(std::chrono::milliseconds)>;

  Swapper(FileSystem& files, Workspace workspace, std::string id, RetryPolicy retry, SleepFn sleep, LogFn log);

  // Runs the moves in order, appending one "+" to the attempt's progress
  // file after each; stops at the first failure.
  Result<Unit> apply(std::vector<Move> const& moves);
  // Takes back, latest first, the moves the progress file counts plus the
  // one that may have been under way; renames only entries found at their
  // destination while their source is free, so it may run again safely.
  Result<Unit> undo(std::vector<Move> const& moves);

 private:
  Result<Unit> moveWithRetry(std::filesystem::path const& from, std::filesystem::path const& to,
                             std::string_view label);
  void log(std::string const& line) const;

  FileSystem& files;
  Workspace workspace;
  std::string id;
  RetryPolicy retry;
  SleepFn sleep;
  LogFn logFn;
};

}  // namespace brixupdate
