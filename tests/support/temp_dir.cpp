/*
 * Gives each test a uniquely named folder that is deleted with the object, and small helpers that
 * write and read whole files. Setup and writing throw on failure, while cleanup ignores errors.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "base/files.h"

namespace talvoro::testing {

TempDir::TempDir() {
  auto pattern = (std::filesystem::temp_directory_path() / "talvoro-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real folder name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  dir = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Links are skipped because permissions() follows them and would change a target outside this
    // folder.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(dir, ec);
}

void writeFile(std::filesystem::path const& file, std::string const& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + file.string());
}

// When the bytes can't be had, the result is an empty string, the same as for an empty file.
std::string readFile(std::filesystem::path const& file) { return readFileBytes(file).value_or(std::string{}); }

}  // namespace talvoro::testing
