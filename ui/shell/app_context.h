// The one record through which the main window and every view reach the
// program's services. It lends the services, owns none of them, and carries
// the few things windows share without owning each other.
// How a view holds its requests, connections and timers: kit/view_panel.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "base/timer.h"
#include "sdk/models/ReactionType.h"

namespace kit {
class ViewStack;
}

namespace talvoro {
class Executor;
}

namespace talvoro::a11y {
class Announcer;
}
namespace talvoro::auth {
class AuthManager;
}
namespace talvoro::api {
class ApiClient;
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
namespace talvoro::update {
class UpdateService;
}
namespace talvoro::ui {
class Avatars;
struct SettingsServices;
}

namespace talvoro::app {

class AppSounds;
class GlobalHotkeys;

// Built once at start-up after every service exists; GUI thread only.
struct AppContext {
  a11y::Announcer& announcer;
  auth::AuthManager& auth;
  api::ApiClient& api;
  playback::PlaybackController& playback;
  upload::Uploader& uploader;
  realtime::RealtimeService& realtime;
  hangout::HangoutSession& hangout;
  AppSounds& sounds;
  Executor& executor;
  // Empty when the program does not update itself.
  update::UpdateService* updates = nullptr;
  ui::Avatars& avatars;
  // The wall clock and the timers of every window.
  TimeSource& time;
  // What the settings dialog, the problem report and the licences reach of
  // the program beyond the services above (ui/settings/settings_services.h).
  ui::SettingsServices& settings;
  // Set by the main window while it exists.
  GlobalHotkeys* hotkeys = nullptr;
  // The view stack of the tab that is shown; empty until the first tab shows.
  kit::ViewStack* stack = nullptr;
  // In the server's order; empty until the answer arrives, for good when it fails.
  std::vector<sdk::models::ReactionType> reactionTypes{};
  // The main window swaps its own actions in and the do-nothing ones back out.
  std::function<void()> refreshCounts = [] {};
  // Profile id, new follow status word ("none" after an unfollow or a block).
  Signal<std::string const&, std::string const&> followChanged{};
  // Profile id, blocked.
  Signal<std::string const&, bool> blockChanged{};
  // Opens the compose window to post in the bubble with this public id.
  std::function<void(std::string const&)> compose = [](std::string const&) {};
};

}  // namespace talvoro::app
