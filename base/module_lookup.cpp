// Finding a module beside the program or in the build folder and its entry.
#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "base/module.h"

namespace talvoro {
namespace {

std::filesystem::path installedPath(std::string const& fileName) {
  std::error_code ec;
  auto const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path() / fileName;
}

}  // namespace

ModuleLookup findModuleEntry(std::string const& fileName, std::string const& buildPath, char const* entry) {
  ModuleLookup found{nullptr, "not found"};
  for (auto const& path : {installedPath(fileName), std::filesystem::path(buildPath)}) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) continue;
    // Local binding: the module's own names never stand in for the program's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      char const* error = dlerror();
      found.failure = error != nullptr ? error : "does not open";
      continue;
    }
    if (void* address = dlsym(handle, entry)) {
      found.address = address;
      found.failure.clear();
      return found;
    }
    found.failure = std::string("no entry ") + entry;
  }
  return found;
}

}  // namespace talvoro
