// The program's services (app/services.h), made in start-up order over test
// stand-ins: a queue in place of the GUI thread, a scripted auth service, a
// manual-pull audio device, an empty sound pack, a recording announcer, a
// realtime service whose socket never reaches a server and settings services
// with every entry empty. Tests that need a service of their own build it the
// same way.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "api/api_client.h"
#include "ui/shell/app_context.h"
#include "app/app_sounds.h"
#include "app/services.h"
#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "audio/sound_pack.h"
#include "audio/uploader.h"
#include "auth/auth_manager.h"
#include "hangout/hangout_session.h"
#include "platform/audio/hub.h"
#include "platform/audio/manual_backend.h"
#include "platform/http/fake_client.h"
#include "platform/keychain/keychain.h"
#include "realtime/realtime_service.h"
#include "tests/realtime/fake_socket.h"
#include "tests/support/manual_time.h"
#include "tests/support/recording_announcer.h"
#include "tests/support/ui_queue.h"
#include "ui/settings/settings_services.h"

namespace talvoro::testing {

class AppServices : public app::Services {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  // Where the services talk to. Empty auth and realtime addresses keep the
  // scripted sign-in and the socket that reaches no server.
  struct Endpoints {
    std::string api = "http://127.0.0.1:9";
    std::string auth;      // the auth stand-in, without "/auth/v1"
    std::string realtime;  // "ws://…/connection/websocket"
  };

  // `apiUrl`: where API requests go; the default reaches nothing.
  explicit AppServices(std::string apiUrl = "http://127.0.0.1:9") : AppServices(Endpoints{std::move(apiUrl), {}, {}}) {}

  // `sharedTime`: the windows' time source, when the test keeps one of its
  // own (the service fixture lends it to the local service too).
  explicit AppServices(Endpoints endpoints, ManualTime* sharedTime = nullptr)
      : time(sharedTime != nullptr ? *sharedTime : ownTime) {
    std::string apiUrl = std::move(endpoints.api);
    bool const realAuth = !endpoints.auth.empty();
    auth = std::make_unique<auth::AuthManager>(
        executor, auth::AuthConfig{realAuth ? endpoints.auth : "http://auth.test", realAuth ? "" : "key"},
        "Talvoro Test", auth::AuthManager::Services{realAuth ? nullptr : &authHttp, keychain, {}, 2});
    api = std::make_unique<api::ApiClient>(executor, *auth,
                                           api::ApiConfig{std::move(apiUrl), "key", "desktop/0.4.10 (linux)"});
    audio::ContentPlayer::Options options;
    options.hub = &hub;
    player = std::make_unique<audio::ContentPlayer>(options);
    playback = std::make_unique<playback::PlaybackController>(*api, *player);
    uploader = std::make_unique<upload::Uploader>(executor, *api);
    if (endpoints.realtime.empty()) {
      realtime = std::make_unique<realtime::RealtimeService>(executor, *auth, "ws://127.0.0.1:9/connection/websocket",
                                                             "0.4.10", socketServer.socket());
    } else {
      realtime = std::make_unique<realtime::RealtimeService>(executor, *auth, endpoints.realtime, "0.4.10");
    }
    hangout =
        std::make_unique<hangout::HangoutSession>(executor, *api, *auth, *realtime, announcer, *playback, pack, time, hub);
    sounds = std::make_unique<app::AppSounds>(*hangout, pack, [this] { return now; }, hub);
  }

  // In the program's stop order, before the executor and the stand-ins go.
  ~AppServices() {
    sounds.reset();
    hangout.reset();
    playback.reset();
    player.reset();
    realtime.reset();
    uploader.reset();
    queue.drain();
    api.reset();
    auth.reset();
  }

  // The record windows reach the services through; `api`: another client in
  // place of the services' own.
  app::AppContext lend(ui::Avatars& avatars, api::ApiClient* otherApi = nullptr) {
    return app::AppContext{announcer, *auth,     otherApi ? *otherApi : *api, *playback, *uploader,
                           *realtime, *hangout,  *sounds,                     executor,  nullptr,
                           avatars,   time,      settings};
  }

  // Signs in by code as the user with that id; `accessToken` is the bearer
  // token the API then sees.
  void signIn(std::string const& userId, std::string const& accessToken = "at") {
    authHttp.answerWith([userId, accessToken](http::Request const&) {
      nlohmann::json body = {{"access_token", accessToken}, {"refresh_token", "rt"}, {"expires_in", 3600},
                             {"user", {{"id", userId}, {"email", "a@b.c"}}}};
      return http::Response{200, {}, body.dump(), "", http::Failure::none, ""};
    });
    bool done = false;
    auth->verifyCode("123456", [&](Result<Unit> r) { done = r.ok(); });
    queue.drainUntil([&] { return done; });
  }

  void signOut() {
    auth->signOut();
    queue.drain();
  }

  // How many workers the executor runs.
  static constexpr std::size_t kWorkers = 2;

  UiQueue queue;
  // Workers may still be in an exchange with the fake while the services go:
  // the executor is made after it, so its workers are joined before it is freed.
  http::FakeClient authHttp;
  Executor executor{queue.poster(), kWorkers};
  std::shared_ptr<platform::MemoryKeychain> keychain = std::make_shared<platform::MemoryKeychain>();
  RecordingAnnouncer announcer;
  std::shared_ptr<audio::ManualBackend> backend = std::make_shared<audio::ManualBackend>();
  audio::Hub hub{backend};
  FakeServer socketServer;
  // No file: an empty pack, as when the resources folder lacks one.
  audio::SoundPack pack{"/nonexistent/sounds.pak", [] { return audio::SoundPackKey{}; }};
  TimePoint now = TimePoint(std::chrono::hours(1));
  ManualTime ownTime;
  // The windows' timers: they come due only when a test moves this on.
  ManualTime& time;
  // All empty (no such thing in the program) until a test fills an entry.
  ui::SettingsServices settings;
};

}  // namespace talvoro::testing
