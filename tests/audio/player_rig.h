// A pondle player on a manual-pull device over the local service, for the
// tests of the playback controller and of what drives it: the player is fed
// scripted tones (or the real decoders) and the test runs the device.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "api/api_client.h"
#include "audio/content_player.h"
#include "platform/audio/manual_backend.h"
#include "tests/audio/tone_decoder.h"
#include "tests/support/fake_session.h"
#include "tests/support/ui_queue.h"
#include "tools/localservice/api_server.h"
#include "tools/localservice/media_server.h"

namespace talvoro::testing {

struct PlayerRig {
  using State = audio::ContentPlayer::State;

  localservice::MediaServer media;
  localservice::ApiServer server{localservice::ApiServer::Options{"127.0.0.1", 0, false, media.url()}};
  FakeSession session{auth::AuthState::signedIn, std::nullopt};
  UiQueue ui;
  Executor executor{ui.poster(), 2};
  api::ApiClient api{executor, session, api::ApiConfig{server.url(), "key", "desktop/0.4.10 (linux)"}};
  std::shared_ptr<audio::ManualBackend> backend = std::make_shared<audio::ManualBackend>();
  audio::Hub hub{backend};
  std::shared_ptr<audio::ToneScript> script = std::make_shared<audio::ToneScript>();
  bool tellsLength = true;    // the tone says its length
  bool realDecoders = false;  // FFmpeg and Opus instead of the tone
  audio::ContentPlayer player{options()};

  audio::ContentPlayer::Options options() {
    audio::ContentPlayer::Options o;
    o.hub = &hub;
    o.makeDecoder = [this](std::string const& source,
                           audio::NetworkOptions const& network) -> std::unique_ptr<audio::StreamDecoder> {
      if (realDecoders) return audio::makeStreamDecoder(source, network);
      return std::make_unique<audio::ToneDecoder>(script, tellsLength);
    };
    return o;
  }

  // Runs the GUI queue and the device until `done`; false after 10 s.
  bool until(std::function<bool()> const& done) {
    using namespace std::chrono_literals;
    auto const deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      ui.drain();
      backend->pull("", 512);
      std::this_thread::sleep_for(200us);
    }
    return true;
  }
  bool untilPlayer(State s) {
    return until([&] { return player.snapshot().state == s; });
  }
};

}  // namespace talvoro::testing
