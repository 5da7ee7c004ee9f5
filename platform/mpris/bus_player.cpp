// The MPRIS player over sdbus-c++, with the connection's event loop on a
// thread of its own; built as the bus module the program opens on first use.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>
#include <spdlog/spdlog.h>

#include "platform/mpris/bus_module.h"
#include "platform/mpris/mpris.h"

namespace talvoro::mpris {
namespace {

constexpr char const* kRoot = "org.mpris.MediaPlayer2";
constexpr char const* kPlayer = "org.mpris.MediaPlayer2.Player";

using Metadata = std::map<std::string, sdbus::Variant>;

Metadata metadataOf(State const& s) {
  Metadata m;
  if (s.trackId.empty()) return m;
  m["mpris:trackid"] = sdbus::Variant(sdbus::ObjectPath(s.trackId));
  m["xesam:title"] = sdbus::Variant(s.title);
  m["xesam:artist"] = sdbus::Variant(std::vector<std::string>{s.artist});
  m["mpris:length"] = sdbus::Variant(s.lengthUs);
  return m;
}

// The published names whose values differ; the position alone never counts.
std::vector<std::string> changedNames(State const& a, State const& b) {
  std::vector<std::string> names;
  if (a.status != b.status) names.emplace_back("PlaybackStatus");
  if (a.trackId != b.trackId || a.title != b.title || a.artist != b.artist || a.lengthUs != b.lengthUs) {
    names.emplace_back("Metadata");
  }
  if (a.rate != b.rate) names.emplace_back("Rate");
  if (a.canGoNext != b.canGoNext) names.emplace_back("CanGoNext");
  if (a.canGoPrevious != b.canGoPrevious) names.emplace_back("CanGoPrevious");
  if (a.canPlay != b.canPlay) names.emplace_back("CanPlay");
  if (a.canPause != b.canPause) names.emplace_back("CanPause");
  if (a.canSeek != b.canSeek) names.emplace_back("CanSeek");
  return names;
}

class BusPlayer : public Player {
 public:
  BusPlayer(Handlers h, Clock c) : handlers(std::move(h)), clock(std::move(c)) {
    if (!clock) clock = [] { return std::chrono::steady_clock::now(); };
    publishedAt = clock();
  }

  ~BusPlayer() override {
    if (!connection) return;  // never opened
    publish(State{});
    if (!lost.load()) {
      try {
        connection->releaseName(name);
      } catch (sdbus::Error const& e) {
        spdlog::warn("mpris: couldn't release {} ({})", name, e.getMessage());
      }
    }
    // Stops the bus thread and waits for it, so no call reaches us afterwards.
    try {
      connection->leaveEventLoop();
    } catch (sdbus::Error const& e) {
      spdlog::warn("mpris: couldn't stop the bus thread ({})", e.getMessage());
    }
    if (loop.joinable()) loop.join();
    object.reset();
    connection.reset();
  }

  bool open() {
    try {
      connection = sdbus::createSessionBusConnection();
      object = sdbus::createObject(*connection, kObjectPath);
      registerRoot();
      registerPlayer();
      object->finishRegistration();
      claimName();
      // The library's own loop thread would end the process when the bus
      // goes away (the session ending, the daemon dying): it throws out of
      // the thread. This one takes that as the media controls gone.
      loop = std::thread([this] { runLoop(); });
      return true;
    } catch (sdbus::Error const& e) {
      spdlog::warn("mpris: the media controls aren't available ({})", e.getMessage());
      object.reset();
      connection.reset();
      return false;
    }
  }

  void publish(State const& next) override {
    std::vector<std::string> names;
    {
      std::lock_guard guard(lock);
      names = changedNames(state, next);
      state = next;
      publishedAt = clock();
    }
    // Emitted outside the lock: the signal reads the values through the getters.
    if (!names.empty()) emit([&] { object->emitPropertiesChangedSignal(kPlayer, names); });
  }

  void seeked(std::int64_t positionUs) override {
    {
      std::lock_guard guard(lock);
      state.positionUs = positionUs;
      publishedAt = clock();
    }
    emit([&] { object->emitSignal("Seeked").onInterface(kPlayer).withArguments(positionUs); });
  }

  std::string busName() const override { return name; }

 private:
  void runLoop() {
    try {
      connection->enterEventLoop();
    } catch (sdbus::Error const& e) {
      lost.store(true);
      spdlog::warn("mpris: the session bus went away; the media controls are gone ({})", e.getMessage());
    }
  }

  // A signal to clients, unless the bus is gone; once it is, nothing is sent.
  template <typename Send>
  void emit(Send const& send) {
    if (!object || lost.load()) return;
    try {
      send();
    } catch (sdbus::Error const& e) {
      if (!lost.exchange(true)) spdlog::warn("mpris: the session bus went away ({})", e.getMessage());
    }
  }

  void claimName() {
    try {
      connection->requestName(kBusName);
      name = kBusName;
    } catch (sdbus::Error const&) {
      // Another program instance holds the plain name.
      name = std::string(kBusName) + ".instance" + std::to_string(::getpid());
      connection->requestName(name);
    }
  }

  template <typename F>
  F get(F State::*member) const {
    std::lock_guard guard(lock);
    return state.*member;
  }

  static void call(std::function<void()> const& f) {
    if (f) f();
  }

  void registerRoot() {
    object->registerMethod("Raise").onInterface(kRoot).implementedAs([this] { call(handlers.raise); });
    object->registerMethod("Quit").onInterface(kRoot).implementedAs([this] { call(handlers.quit); });
    object->registerProperty("CanQuit").onInterface(kRoot).withGetter([] { return true; });
    object->registerProperty("CanRaise").onInterface(kRoot).withGetter([] { return true; });
    object->registerProperty("HasTrackList").onInterface(kRoot).withGetter([] { return false; });
    object->registerProperty("Identity").onInterface(kRoot).withGetter([] { return std::string("Talvoro"); });
    object->registerProperty("SupportedUriSchemes").onInterface(kRoot).withGetter([] {
      return std::vector<std::string>{};
    });
    object->registerProperty("SupportedMimeTypes").onInterface(kRoot).withGetter([] {
      return std::vector<std::string>{};
    });
  }

  void registerPlayer() {
    object->registerMethod("PlayPause").onInterface(kPlayer).implementedAs([this] { call(handlers.playPause); });
    object->registerMethod("Play").onInterface(kPlayer).implementedAs([this] { call(handlers.play); });
    object->registerMethod("Pause").onInterface(kPlayer).implementedAs([this] { call(handlers.pause); });
    object->registerMethod("Next").onInterface(kPlayer).implementedAs([this] { call(handlers.next); });
    object->registerMethod("Previous").onInterface(kPlayer).implementedAs([this] { call(handlers.previous); });
    // The program has no stop command of its own; pausing is done with Pause.
    object->registerMethod("Stop").onInterface(kPlayer).implementedAs([] {});
    object->registerMethod("Seek").onInterface(kPlayer).withInputParamNames("Offset").implementedAs(
        [this](std::int64_t offset) {
          if (handlers.seek) handlers.seek(offset);
        });
    object->registerMethod("SetPosition")
        .onInterface(kPlayer)
        .withInputParamNames("TrackId", "Position")
        .implementedAs([this](sdbus::ObjectPath const& track, std::int64_t position) {
          if (handlers.setPosition) handlers.setPosition(track, position);
        });
    object->registerMethod("OpenUri").onInterface(kPlayer).withInputParamNames("Uri").implementedAs(
        // The error reply is handed back, not thrown through the library.
        [](sdbus::Result<>&& reply, std::string const&) {
          reply.returnError(sdbus::Error("org.freedesktop.DBus.Error.NotSupported", "Talvoro opens no addresses"));
        });
    object->registerSignal("Seeked").onInterface(kPlayer).withParameters<std::int64_t>("Position");

    object->registerProperty("PlaybackStatus").onInterface(kPlayer).withGetter([this] {
      return get(&State::status);
    });
    object->registerProperty("Metadata").onInterface(kPlayer).withGetter([this] {
      std::lock_guard guard(lock);
      return metadataOf(state);
    });
    object->registerProperty("Rate").onInterface(kPlayer).withGetter([this] { return get(&State::rate); });
    // Asked when a client draws: the position of that moment, not of the
    // last publish, which may be two seconds old.
    object->registerProperty("Position").onInterface(kPlayer).withGetter([this] {
      std::lock_guard guard(lock);
      return positionAt(state, clock() - publishedAt);
    });
    object->registerProperty("Volume").onInterface(kPlayer).withGetter([] { return 1.0; });
    object->registerProperty("MinimumRate").onInterface(kPlayer).withGetter([] { return 0.5; });
    object->registerProperty("MaximumRate").onInterface(kPlayer).withGetter([] { return 2.0; });
    object->registerProperty("CanGoNext").onInterface(kPlayer).withGetter([this] { return get(&State::canGoNext); });
    object->registerProperty("CanGoPrevious").onInterface(kPlayer).withGetter([this] {
      return get(&State::canGoPrevious);
    });
    object->registerProperty("CanPlay").onInterface(kPlayer).withGetter([this] { return get(&State::canPlay); });
    object->registerProperty("CanPause").onInterface(kPlayer).withGetter([this] { return get(&State::canPause); });
    object->registerProperty("CanSeek").onInterface(kPlayer).withGetter([this] { return get(&State::canSeek); });
    object->registerProperty("CanControl").onInterface(kPlayer).withGetter([] { return true; });
  }

  Handlers handlers;
  Clock clock;
  std::unique_ptr<sdbus::IConnection> connection;
  std::unique_ptr<sdbus::IObject> object;
  std::string name;
  std::thread loop;
  // The bus connection failed: no signal is sent and no name released.
  std::atomic<bool> lost{false};
  mutable std::mutex lock;
  State state;
  // When `state` was published or its position seeked; guarded by `lock`.
  std::chrono::steady_clock::time_point publishedAt;
};

std::unique_ptr<Player> openBusPlayer(Handlers handlers, Clock clock) {
  auto player = std::make_unique<BusPlayer>(std::move(handlers), std::move(clock));
  if (!player->open()) return nullptr;
  return player;
}

}  // namespace
}  // namespace talvoro::mpris

extern "C" __attribute__((visibility("default"))) talvoro::mpris::BusModule const* talvoro_mpris_module() {
  static talvoro::mpris::BusModule const module{&talvoro::mpris::openBusPlayer};
  return &module;
}
