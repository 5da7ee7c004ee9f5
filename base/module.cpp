#include "base/module.h"

#include <chrono>

#include <spdlog/spdlog.h>

namespace talvoro {

void* moduleEntry(std::string const& fileName, std::string const& buildPath, char const* entry) {
  // How long a module took to open, for the log only: compared with nothing
  // else, so the machine's clock.
  auto const began = std::chrono::steady_clock::now();
  auto const found = findModuleEntry(fileName, buildPath, entry);
  if (found.address == nullptr) {
    spdlog::warn("modules: {} is unavailable ({})", fileName, found.failure);
    return nullptr;
  }
  auto const took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  spdlog::debug("modules: {} loaded in {} ms", fileName, took.count());
  return found.address;
}

}  // namespace talvoro
