// Every whole-file and whole-folder operation of the update library, behind
// one interface so the installer's logic can run over a fake in tests.
//
// Files are replaced by writing a ".tmp" sibling, flushing it and renaming
// it over the old file; moves never replace what is at their target;
// deletion never follows symbolic links; whole-file reads are capped.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "brixupdate/src/core/Result.h"

namespace brixupdate {

// The names `probeWritable` gives its files and folders begin with this.
inline constexpr std::string_view kProbePrefix = ".brixupdate-probe-";

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when the entry exists; a final symlink is not followed, so a
  // dangling link exists. Any failure answers false.
  virtual bool exists(std::filesystem::path const& path) = 0;
  // True for a folder; a link to a folder is not one.
  virtual bool isDirectory(std::filesystem::path const& path) = 0;
  // Bare entry names, without "." and "..", sorted by byte value.
  virtual Result<std::vector<std::string>> list(std::filesystem::path const& folder) = 0;
  // Renames `from` to `to`, creating `to`'s parent folders; fails when
  // anything is already at `to`.
  virtual Result<Unit> move(std::filesystem::path const& from, std::filesystem::path const& to) = 0;
  virtual Result<Unit> createDirectories(std::filesystem::path const& folder) = 0;
  // Deletes a file, link or whole tree; a missing path is success.
  virtual Result<Unit> removeAll(std::filesystem::path const& path) = 0;
  // Replaces the file's whole content durably.
  virtual Result<Unit> writeFile(std::filesystem::path const& path, std::string_view bytes) = 0;
  // The whole file; `too-large` when it is larger than `maxBytes`.
  virtual Result<std::string> readFile(std::filesystem::path const& path, std::uint64_t maxBytes) = 0;
  // Appends the bytes and flushes them before returning.
  virtual Result<Unit> appendDurable(std::filesystem::path const& path, std::string_view bytes) = 0;
  // Copies a file over `to` (which may exist), keeping its permission bits.
  virtual Result<Unit> copyFile(std::filesystem::path const& from, std::filesystem::path const& to) = 0;
  // Proves this user can create, rename and delete files and folders in
  // `folder`; `not-writable` otherwise.
  virtual Result<Unit> probeWritable(std::filesystem::path const& folder) = 0;
};

// The file system of this computer.
class LocalFileSystem : public FileSystem {
 public:
  ~LocalFileSystem() override {}

  bool exists(std::filesystem::path const& path) override;
  bool isDirectory(std::filesystem::path const& path) override;
  Result<std::vector<std::string>> list(std::filesystem::path const& folder) override;
  Result<Unit> move(std::filesystem::path const& from, std::filesystem::path const& to) override;
  Result<Unit> createDirectories(std::filesystem::path const& folder) override;
  Result<Unit> removeAll(std::filesystem::path const& path) override;
  Result<Unit> writeFile(std::filesystem::path const& path, std::string_view bytes) override;
  Result<std::string> readFile(std::filesystem::path const& path, std::uint64_t maxBytes) override;
  Result<Unit> appendDurable(std::filesystem::path const& path, std::string_view bytes) override;
  Result<Unit> copyFile(std::filesystem::path const& from, std::filesystem::path const& to) override;
  Result<Unit> probeWritable(std::filesystem::path const& folder) override;
};

}  // namespace brixupdate
