#include "base/environment.h"

#include <cstdlib>

#include "talvoro/build_settings.h"

namespace talvoro {
namespace {

// A variable that is set counts even when it is empty.
std::string env(char const* name, std::string const& fallback) {
  char const* value = std::getenv(name);
  return value ? std::string(value) : fallback;
}

}  // namespace

Environment Environment::current() {
  if (env("TALVORO_ENV", "") == "local") {
    Environment e;
    e.name = "local";
    e.apiUrl = env("TALVORO_API_URL", "http://localhost:8787");
    e.authUrl = env("TALVORO_SUPABASE_URL", "http://localhost:54321");
    e.authPublishableKey = env("TALVORO_SUPABASE_ANON_KEY", "");
    e.apiKey = env("TALVORO_API_KEY", "");
    e.appName = "Talvoro Desktop (local)";
    e.realtimeUrl = env("TALVORO_REALTIME_URL", "ws://localhost:8001/connection/websocket");
    e.imagesUrl = env("TALVORO_IMAGES_URL", e.apiUrl + "/dev/images/");
    return e;
  }
  return Environment{
      "prod",
      build::prodApiUrl,
      build::prodAuthUrl,
      build::prodAuthPublishableKey,
      build::prodApiKey,
      "Talvoro Desktop",
      build::prodRealtimeUrl,
      build::prodImagesUrl,
  };
}

}  // namespace talvoro
