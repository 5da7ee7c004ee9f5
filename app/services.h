// The program's long-lived services, in the order start-up builds them:
// each is built over the ones above it. The application object holds one
// set; tests build theirs over stand-ins.
#pragma once

#include <memory>

namespace talvoro::auth {
class AuthManager;
}
namespace talvoro::api {
class ApiClient;
}
namespace talvoro::audio {
class ContentPlayer;
}
namespace talvoro::playback {
class PlaybackController;
}
namespace talvoro::upload {
class Uploader;
}
namespace talvoro::realtime {
class RealtimeService;
}
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::app {

class AppSounds;

// Whoever holds one releases them in the program's stop order: sounds,
// hangout, playback and player, realtime, then uploader, API and auth.
struct Services {
  std::unique_ptr<auth::AuthManager> auth;
  std::unique_ptr<api::ApiClient> api;
  std::unique_ptr<audio::ContentPlayer> player;
  std::unique_ptr<playback::PlaybackController> playback;
  std::unique_ptr<upload::Uploader> uploader;
  std::unique_ptr<realtime::RealtimeService> realtime;
  std::unique_ptr<hangout::HangoutSession> hangout;
  std::unique_ptr<AppSounds> sounds;
};

}  // namespace talvoro::app
