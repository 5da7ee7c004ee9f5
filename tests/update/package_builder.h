// Builds update packages for tests: a zip of a tree of files, and a manifest
// entry signed with a test key.
#pragma once

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include "brixupdate/src/core/Encoding.h"
#include "brixupdate/src/core/Manifest.h"
#include "brixupdate/src/core/Sha256.h"
#include "brixupdate/src/core/Signature.h"
#include "tests/support/temp_dir.h"

namespace talvoro::testing {

struct TreeFile {
  std::string bytes;
  mode_t mode = 0644;
  friend bool operator==(TreeFile const&, TreeFile const&) = default;
};
// Relative paths with "/" to files.
using Tree = std::map<std::string, TreeFile>;

// The zip of `tree`, with folder entries and Unix modes, built at `file`.
inline std::string zipOf(Tree const& tree, std::filesystem::path const& file) {
  int error = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) throw std::runtime_error("can't create " + file.string());
  std::map<std::string, bool> folders;
  for (auto const& [path, entry] : tree)
    for (auto slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
      folders[path.substr(0, slash + 1)] = true;
  for (auto const& [folder, unused] : folders) {
    auto const index = zip_dir_add(archive, folder.c_str(), ZIP_FL_ENC_UTF_8);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFDIR | 0755u) << 16);
  }
  for (auto const& [path, entry] : tree) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    auto const index = zip_file_add(archive, path.c_str(), source, ZIP_FL_ENC_UTF_8);
    if (index < 0) throw std::runtime_error("can't add " + path);
    // Programs are large and dense already: stored, not deflated.
    if (entry.mode & 0111) zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
    zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, (S_IFREG | entry.mode) << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("can't write " + file.string());
  return readFile(file);
}

// The package entry of `bytes` at `url`, signed for `app`, `version` and `notes`.
inline brixupdate::PackageEntry signedEntry(brixupdate::SecretKey const& key, std::string const& app,
                                            std::string const& version, std::string const& notes,
                                            std::string const& platform, std::string const& url,
                                            std::string const& bytes) {
  brixupdate::PackageEntry entry;
  entry.platform = platform;
  entry.url = url;
  entry.size = bytes.size();
  entry.sha256 = brixupdate::Sha256::of(brixupdate::asBytes(bytes));
  entry.signature = key.sign(brixupdate::asBytes(brixupdate::packageStatement(app, version, notes, entry)));
  return entry;
}

}  // namespace talvoro::testing
