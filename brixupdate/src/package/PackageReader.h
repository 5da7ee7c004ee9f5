// Reads an update package (a zip archive) through a random-access read
// callback, checks every entry against the package rules before anything is
// written, and unpacks it into a folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "brixupdate/src/core/Result.h"
#include "brixupdate/src/package/PackagePath.h"

struct zip;
struct zip_source;

namespace brixupdate {

class PackageReader {
 public:
  // Fills the whole span from the offset; false when it can't.
  using ReadCallback = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;
  using ProgressCallback = std::function<void(std::uint64_t done, std::uint64_t total)>;

  struct Options {
    std::uint64_t maxExpandedBytes = 17179869184ull;  // 16 GiB, each file and all together
    std::uint64_t maxEntries = 200000;
    bool allowLinks = false;
    bool bundle = false;  // one top-level folder named like Something.app
    // Ends the scan early with `cancelled`.
    std::stop_token stop;
  };

  enum class Kind : std::int32_t { file = 0, directory = 1, link = 2 };

  struct Entry {
    PackagePath path;
    Kind kind = Kind::file;
    std::uint64_t size = 0;    // declared uncompressed size
    std::uint32_t mode = 0;    // Unix mode the archiver stored, 0 when none
    std::uint32_t index = 0;   // index in the central directory
    std::string target;        // a link's stored target
  };

  // A scanned reader, or the first rule the package breaks.
  static Result<std::unique_ptr<PackageReader>> open(ReadCallback read, std::uint64_t size, Options options);

  ~PackageReader();
  PackageReader(PackageReader const&) = delete;
  PackageReader& operator=(PackageReader const&) = delete;

  // Unpacks into `destination`, meant to be a new empty folder. Files are
  // created new (never through an existing name) and links come last.
  Result<Unit> extractTo(std::filesystem::path const& destination, ProgressCallback const& progress,
                         std::stop_token stop);

  std::vector<Entry> const& entries() const { return entryList; }
  std::uint64_t expandedBytes() const { return expanded; }
  std::string const& bundleName() const { return bundle; }

  // An entry's whole content, at most `limit` bytes (link targets).
  Result<std::string> readSmall(std::uint32_t index, std::uint64_t limit);

 private:
  PackageReader() = default;
  Result<Unit> scan();
  Result<Unit> extractFile(Entry const& entry, std::filesystem::path const& destination,
                           std::uint64_t& written, ProgressCallback const& progress, std::stop_token const& stop);
  static std::int64_t sourceCallback(void* self, void* data, std::uint64_t length, int command);

  zip* archive = nullptr;
  ReadCallback read;
  std::uint64_t packageSize = 0;
  std::uint64_t position = 0;
  int sourceErrorCode = 0;
  Options options;
  std::vector<Entry> entryList;
  std::uint64_t expanded = 0;
  std::string bundle;
};

}  // namespace brixupdate
