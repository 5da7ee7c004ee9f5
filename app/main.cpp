// Command-line start of the program until the GUI application exists: sets
// up logging, reads the deployment and reports what it would talk to.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <spdlog/spdlog.h>

#include "app/core/environment.h"
#include "app/core/log.h"
#include "talvoro/build_settings.h"

namespace {

std::filesystem::path userDataFolder() {
  char const* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "talvoro";
  char const* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : ".") / ".local" / "share" / "talvoro";
}

}  // namespace

int main() {
  talvoro::log::init(userDataFolder() / "logs", "talvoro");
  auto const env = talvoro::Environment::current();
  spdlog::info("talvoro desktop starting ({})", env.name);
  std::printf("Talvoro desktop %s\n", talvoro::build::version);
  std::printf("environment: %s\napi: %s\nauth: %s\nrealtime: %s\nimages: %s\n", env.name.c_str(),
              env.apiUrl.c_str(), env.authUrl.c_str(), env.realtimeUrl.c_str(), env.imagesUrl.c_str());
  return 0;
}
