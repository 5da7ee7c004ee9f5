#include "base/module.h"

#include <dlfcn.h>

#include <chrono>
#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

namespace talvoro {
namespace {

std::filesystem::path installedPath(std::string const& fileName) {
  std::error_code ec;
  auto const exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.parent_path() / fileName;
}

}  // namespace

void* moduleEntry(std::string const& fileName, std::string const& buildPath, char const* entry) {
  auto const began = std::chrono::steady_clock::now();
  std::string failure = "not found";
  for (auto const& path : {installedPath(fileName), std::filesystem::path(buildPath)}) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) continue;
    // Local binding: the module's own names never stand in for the program's.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      char const* error = dlerror();
      failure = error != nullptr ? error : "does not open";
      continue;
    }
    if (void* address = dlsym(handle, entry)) {
      auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
      spdlog::debug("modules: {} loaded in {} ms", fileName, took.count());
      return address;
    }
    failure = std::string("no entry ") + entry;
  }
  spdlog::warn("modules: {} is unavailable ({})", fileName, failure);
  return nullptr;
}

}  // namespace talvoro
