// An owned open file for streaming and random-access reads and writes, and
// the folder-creation helper every writer of the update library uses.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

class NativeFile {
 public:
  enum class Mode : std::int32_t {
    readOnly = 0,          // read-only
    readRandom = 1,        // read-only, read by offset (same flags here)
    createNew = 2,         // read-write, must not exist yet, no final symlink
    createOrTruncate = 3,  // read-write, created or emptied, no final symlink
  };

  NativeFile() = default;
  NativeFile(NativeFile&& other) noexcept;
  NativeFile& operator=(NativeFile&& other) noexcept;
  NativeFile(NativeFile const&) = delete;
  NativeFile& operator=(NativeFile const&) = delete;
  ~NativeFile();

  // Opens `path`; for the two create modes the file's permission bits are
  // set to exactly `permissions` (low 16 bits), whatever the umask.
  static Result<NativeFile> open(std::filesystem::path const& path, Mode mode,
                                 std::uint32_t permissions);

  // Writes every byte at the current position.
  Result<Unit> write(std::span<std::uint8_t const> bytes);
  // One read at the current position; 0 at the end of the file.
  Result<std::uint64_t> read(std::span<std::uint8_t> buffer);
  // Fills the whole buffer from `offset`; the file position is not used.
  Result<Unit> readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
  Result<std::uint64_t> size();
  // Flushes the data to the storage device.
  Result<Unit> flush();
  void close();

  std::int32_t descriptor() const { return fd; }
  std::filesystem::path const& path() const { return filePath; }

 private:
  std::int32_t fd = -1;
  std::filesystem::path filePath;
};

// Creates `folder` and its missing ancestors (0755, the umask applies). A
// folder that is already there is success; a file in the way is `io`.
Result<Unit> makeDirectories(std::filesystem::path const& folder);

}  // namespace brixupdate
