/*
 * Each function here works from its arguments alone and keeps no state; the environment and the
 * announcer are passed in by the caller.
 */
#include "app/app_rules.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <string_view>

#include "a11y/announcer.h"
#include "base/user_folders.h"
#include "realtime/event_types.h"

namespace talvoro::app {

std::string clientIdentifier() { return std::string("desktop/") + kVersion + " (linux)"; }

std::optional<AudioStatus> audioStatusOf(std::string const& type, nlohmann::json const& data) {
  if (type != realtime::events::audioStatus || !data.is_object()) return std::nullopt;
  AudioStatus out;
  // Both keys share one check through pointers into `out`. With {"audio_file_id": "a7", "status":
  // 5} the first value is already copied when the number is met, yet the caller gets nothing
  // rather than a half-filled status.
  for (auto [key, target] : {std::pair{"audio_file_id", &out.audioFileId}, std::pair{"status", &out.status}}) {
    auto const found = data.find(key);
    if (found == data.end()) continue;
    if (!found->is_string()) return std::nullopt;
    *target = found->get<std::string>();
  }
  return out;
}

std::filesystem::path userFolder(char const* variable, std::string const& appName, GetEnv const& getEnv) {
  std::string_view const name = variable;
  char const* value = getEnv(variable);
  std::filesystem::path base;
  // The null test has to come first, because a path can't be built from a null pointer.
  if (value != nullptr && std::filesystem::path(value).is_absolute()) {
    base = value;
  } else {
    // Without $HOME (a service, `env -i`) the password database knows the
    // home folder; only with neither is it the root.
    base = homeFolder(getEnv("HOME"));
    if (base.empty()) base = "/";
    if (name == "XDG_CONFIG_HOME") {
      base /= ".config";
    } else if (name == "XDG_CACHE_HOME") {
      base /= ".cache";
    } else {
      // Any name other than the two above ends here; with base "/" and appName "x" the folder is
      // /.local/share/x.
      base = base / ".local" / "share";
    }
  }
  return base / appName;
}

void selectSpeech(a11y::Announcer& announcer, std::string const& preferred) {
  if (preferred.empty()) return;
  if (announcer.selectBackend(preferred)) return;
  spdlog::warn("prism: {} didn't start, using automatic", preferred);
  announcer.selectBackend("");
}

}  // namespace talvoro::app
