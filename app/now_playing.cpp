/*
 * Carries media requests and player state between two threads. Requests arrive as handlers on the
 * bus thread, which read only the shared part and post an action that reaches the playback
 * controller on the GUI thread. The other way, refresh reads the controller, leaves the track and
 * the loaded flag for the bus thread, and publishes the result. It runs once at construction and
 * again on each change signal.
 */
#include "app/now_playing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>

#include <wx/app.h>

#include "audio/content_player.h"
#include "audio/playback_controller.h"
#include "base/signal.h"
#include "format/text.h"

namespace talvoro::app {
namespace {

constexpr int kPlaying = 2;
constexpr int kPaused = 3;

// Rounds to the nearest microsecond and lifts negatives to zero: 1.2345678 gives 1234568, -3 gives
// 0.
std::int64_t micros(double seconds) { return static_cast<std::int64_t>(std::llround(std::max(0.0, seconds) * 1e6)); }

}  // namespace

// The GUI-thread side: reached by posted actions through a weak handle, so an
// action that arrives after the bridge is gone is dropped.
struct NowPlayingGui {
  playback::PlaybackController& playback;
  // Not owned; null until the factory has returned and again from the start of destruction, so
  // users test it.
  mpris::Player* player = nullptr;
  std::function<void()> raise;
  std::function<void()> quit;
};

// What the bus thread may read: set by refresh on the GUI thread.
struct NowPlayingShared {
  std::atomic<bool> loaded{false};
  std::mutex lock;
  std::string trackId;  // the published track; guarded by lock
  // This and gui are read without the lock, so both must be set before the handlers can run.
  NowPlaying::Poster post;
  std::weak_ptr<NowPlayingGui> gui;

  void act(std::function<void(NowPlayingGui&)> action) {
    if (!loaded.load()) return;  // nothing loaded: the call changes nothing
    post([gui = gui, action = std::move(action)] {
      if (auto g = gui.lock()) action(*g);
    });
  }
};

struct NowPlaying::Impl {
  std::shared_ptr<NowPlayingGui> gui;
  std::shared_ptr<NowPlayingShared> shared;
  std::unique_ptr<mpris::Player> player;
  Signal<>::Connection connection;
};

namespace {

using playback::PlaybackController;

int stateOf(PlaybackController const& p) { return static_cast<int>(p.player().snapshot().state); }

// Both calls get the same clamped target: at 12 s, an offset of -15000000 gives -3, so the player
// seeks to 0 and the desktop is told 0.
void seekAndTell(NowPlayingGui& g, double target) {
  target = std::max(0.0, target);
  g.playback.seekTo(target);
  if (g.player != nullptr) g.player->seeked(micros(target));
}

mpris::Handlers handlersFor(std::shared_ptr<NowPlayingShared> const& shared) {
  mpris::Handlers h;
  h.playPause = [shared] { shared->act([](NowPlayingGui& g) { g.playback.togglePause(); }); };
  h.play = [shared] {
    shared->act([](NowPlayingGui& g) {
      // The controller is asked for a toggle, so the state is tested when the action runs; a play
      // request while already playing would otherwise pause.
      if (stateOf(g.playback) == kPaused) g.playback.togglePause();
    });
  };
  h.pause = [shared] {
    shared->act([](NowPlayingGui& g) {
      if (stateOf(g.playback) == kPlaying) g.playback.togglePause();
    });
  };
  h.next = [shared] { shared->act([](NowPlayingGui& g) { g.playback.next(); }); };
  h.previous = [shared] { shared->act([](NowPlayingGui& g) { g.playback.previous(); }); };
  h.seek = [shared](std::int64_t offsetUs) {
    shared->act([offsetUs](NowPlayingGui& g) {
      if (!g.playback.current()) return;
      seekAndTell(g, g.playback.player().snapshot().position + static_cast<double>(offsetUs) / 1e6);
    });
  };
  h.setPosition = [shared](std::string const& track, std::int64_t positionUs) {
    {
      // The lock covers only the comparison and is released before the action is posted.
      std::lock_guard guard(shared->lock);
      if (track != shared->trackId) return;  // a stale request for another track
    }
    shared->act([positionUs](NowPlayingGui& g) {
      if (!g.playback.current()) return;
      seekAndTell(g, static_cast<double>(positionUs) / 1e6);
    });
  };
  // Raise and quit work whether or not something plays.
  h.raise = [shared] {
    shared->post([gui = shared->gui] {
      if (auto g = gui.lock(); g && g->raise) g->raise();
    });
  };
  h.quit = [shared] {
    shared->post([gui = shared->gui] {
      if (auto g = gui.lock(); g && g->quit) g->quit();
    });
  };
  return h;
}

}  // namespace

NowPlaying::NowPlaying(playback::PlaybackController& playback)
    : NowPlaying(
          playback, [](Task task) {
            // Without an application object the task is dropped.
            if (auto* app = wxAppConsole::GetInstance()) app->CallAfter(std::move(task));
          },
          [](mpris::Handlers h) { return mpris::openPlayer(std::move(h)); }) {}

NowPlaying::NowPlaying(playback::PlaybackController& playback, Poster poster, PlayerFactory factory)
    : impl(std::make_unique<Impl>()) {
  impl->gui = std::make_shared<NowPlayingGui>(NowPlayingGui{playback, nullptr, {}, {}});
  impl->shared = std::make_shared<NowPlayingShared>();
  impl->shared->post = std::move(poster);
  impl->shared->gui = impl->gui;
  // Handlers may be called as soon as the player opens, so everything they read is in place by
  // now. Playback requests are still dropped until the first refresh sets loaded.
  impl->player = factory(handlersFor(impl->shared));
  impl->gui->player = impl->player.get();
  impl->connection = playback.changed.connect([this] { refresh(); });
  refresh();
}

NowPlaying::~NowPlaying() {
  // First, so that a change signal can't call refresh on a bridge being taken apart.
  impl->connection.disconnect();
  // The player clears what it published and joins its bus thread.
  impl->gui->player = nullptr;
  impl->player.reset();
  // Releases the bridge's strong handle; actions still queued then fail to lock theirs and do
  // nothing.
  impl->gui.reset();
}

void NowPlaying::setRaise(std::function<void()> action) { impl->gui->raise = std::move(action); }
void NowPlaying::setQuit(std::function<void()> action) { impl->gui->quit = std::move(action); }

void NowPlaying::refresh() {
  auto& playback = impl->gui->playback;
  auto const snapshot = playback.player().snapshot();
  NowPlayingFacts facts;
  facts.loaded = playback.current().has_value();
  facts.state = static_cast<int>(snapshot.state);
  facts.position = snapshot.position;
  facts.duration = snapshot.duration;
  facts.speed = playback.player().speed();
  if (auto const& pondle = playback.current()) {
    facts.pondleId = pondle->public_id;
    facts.title = pondle->title;
    facts.artist = format::authorName(pondle->author);
  }
  mpris::State const state = nowPlayingState(facts);
  {
    // Stored before publishing, so a position request naming the newly published track already
    // matches. The id is empty when nothing is loaded or the player is idle.
    std::lock_guard guard(impl->shared->lock);
    impl->shared->trackId = state.trackId;
  }
  impl->shared->loaded.store(facts.loaded);
  // The factory may have returned no player; the shared values are kept up to date all the same.
  if (impl->player) impl->player->publish(state);
}

}  // namespace talvoro::app
