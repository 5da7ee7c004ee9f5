// The workspace lock: an advisory, exclusive lock on a lock file that keeps
// two processes from changing one installation's update workspace at once.
// It is held while the value lives; a process that dies loses it at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

class FileLock {
 public:
  // Takes the lock on `path` (created if missing, never written), trying
  // about every 25 ms until `timeout` has passed; a time-out of 0 makes one
  // attempt. `busy` when another holder keeps it.
  static Result<FileLock> acquire(std::filesystem::path const& path, std::chrono::milliseconds timeout);

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(FileLock const&) = delete;
  FileLock& operator=(FileLock const&) = delete;
  ~FileLock();

  // Drops the lock; does nothing when none is held.
  void release();

 private:
  explicit FileLock(std::int32_t descriptor) : fd(descriptor) {}
  std::int32_t fd = -1;
};

}  // namespace brixupdate
