// Feeds the desktop's media controls from the pondle player and drives the
// player from them: media keys, headset buttons and the desktop's player
// widgets. The main window owns one and refreshes it every 2 seconds.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/mpris/mpris.h"

namespace talvoro::playback {
class PlaybackController;
}

namespace talvoro::app {

// What the bridge reads of the player, as plain values.
struct NowPlayingFacts {
  bool loaded = false;  // the controller has a current pondle
  int state = 0;        // the content player's state: 0 idle, 1 loading, 2 playing, 3 paused, 4 finished, 5 failed
  double position = 0;  // seconds
  double duration = 0;  // seconds; 0 until known
  float speed = 1.0f;
  std::string pondleId;
  std::string title;
  std::string artist;
};

// What the desktop is shown for those facts.
mpris::State nowPlayingState(NowPlayingFacts const& facts);
// The track's object path: characters outside [A-Za-z0-9] become "_" and two
// hex digits, so any id gives a valid path and different ids different paths.
std::string trackIdOf(std::string const& pondleId);

class NowPlaying {
 public:
  using Task = std::function<void()>;
  // Hands a task to the GUI thread.
  using Poster = std::function<void(Task)>;
  using PlayerFactory = std::function<std::unique_ptr<mpris::Player>(mpris::Handlers)>;

  // Posts through the application's CallAfter and publishes on the session bus.
  explicit NowPlaying(playback::PlaybackController& playback);
  NowPlaying(playback::PlaybackController& playback, Poster poster, PlayerFactory factory);
  ~NowPlaying();
  NowPlaying(NowPlaying const&) = delete;
  NowPlaying& operator=(NowPlaying const&) = delete;

  // Publishes the current state; GUI thread.
  void refresh();

  // What the desktop's raise and quit requests do; nothing until installed.
  void setRaise(std::function<void()> action);
  void setQuit(std::function<void()> action);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl;
};

}  // namespace talvoro::app
