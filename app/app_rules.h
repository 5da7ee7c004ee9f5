// The decisions of the application object that need no toolkit: its version
// and client identifier, which realtime events reach the uploader, and which
// speech back-end start-up selects.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::app {

// The one version of the program.
inline constexpr char kVersion[] = "0.4.10";

// Sent with every API request as "X-Client".
std::string clientIdentifier();

struct AudioStatus {
  std::string audioFileId;
  std::string status;
  friend bool operator==(AudioStatus const&, AudioStatus const&) = default;
};

// What an "audio.status" event tells the uploader. Nothing for any other
// type, and nothing for an event whose data is no object or whose two
// values are present but no strings: such an event is ignored rather than
// allowed to throw out of the event signal. A missing key reads as "".
std::optional<AudioStatus> audioStatusOf(std::string const& type, nlohmann::json const& data);

// The program's own folder in one of the user's XDG base folders: the
// variable's value when it is an absolute path (the base folder spec ignores
// relative ones), else the default under the home folder ($HOME when it is
// absolute, else the password database's, else "/"), then `appName`.
// `variable` is "XDG_DATA_HOME", "XDG_CONFIG_HOME" or "XDG_CACHE_HOME".
using GetEnv = std::function<char const*(char const*)>;
std::filesystem::path userFolder(char const* variable, std::string const& appName, GetEnv const& getEnv);

// Selects the preferred speech back-end; when it does not start, logs
// "prism: {} didn't start, using automatic" and selects automatically once.
// An empty preference leaves the announcer's automatic choice untouched.
void selectSpeech(a11y::Announcer& announcer, std::string const& preferred);

}  // namespace talvoro::app
