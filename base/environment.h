// The deployment the program talks to.
#pragma once

#include <string>

namespace talvoro {

struct Environment {
  std::string name;
  std::string apiUrl;
  std::string authUrl;
  std::string authPublishableKey;
  std::string apiKey;
  std::string appName;
  std::string realtimeUrl;
  std::string imagesUrl;

  // The production set from the build settings, or the local set when
  // TALVORO_ENV is exactly "local".
  static Environment current();

  friend bool operator==(Environment const&, Environment const&) = default;
};

}  // namespace talvoro
