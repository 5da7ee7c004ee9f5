// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#pragma once

#include <filesystem>
#include <string>

namespace talvoro::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(TempDir const&) = delete;
  TempDir& operator=(TempDir const&) = delete;

  std::filesystem::path const& path() const { return dir; }
  std::filesystem::path operator/(std::string const& name) const { return dir / name; }

 private:
  std::filesystem::path dir;
};

// Writes `bytes` to `file`, replacing it.
void writeFile(std::filesystem::path const& file, std::string const& bytes);
std::string readFile(std::filesystem::path const& file);

}  // namespace talvoro::testing
