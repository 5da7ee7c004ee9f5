// The desktop's media controls: publishes what plays as an MPRIS player on the
// session bus and hands the desktop's commands on. Every exchange:
// - the player's calls arrive on the bus thread; handlers only read their
//   arguments and hand the work on, never touching the program's objects;
// - publish() may be called from any thread; PropertiesChanged goes out for the
//   values that changed, never for the position alone; Position is answered
//   for the moment it is asked (positionAt);
// - destroying the player publishes the stopped state, releases the bus name
//   and stops and joins the bus thread before it returns.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace talvoro::mpris {

// What the desktop shows.
struct State {
  std::string status = "Stopped";  // "Stopped", "Playing" or "Paused"
  std::string trackId;             // an object path; empty with nothing loaded
  std::string title;
  std::string artist;
  std::int64_t lengthUs = 0;
  std::int64_t positionUs = 0;
  double rate = 1.0;
  bool canGoNext = false;
  bool canGoPrevious = false;
  bool canPlay = false;
  bool canPause = false;
  bool canSeek = false;

  friend bool operator==(State const&, State const&) = default;
};

// The desktop's commands; each runs on the bus thread. Empty ones do nothing.
struct Handlers {
  std::function<void()> playPause;
  std::function<void()> play;
  std::function<void()> pause;
  std::function<void()> next;
  std::function<void()> previous;
  std::function<void(std::int64_t offsetUs)> seek;
  std::function<void(std::string const& trackId, std::int64_t positionUs)> setPosition;
  std::function<void()> raise;
  std::function<void()> quit;
};

class Player {
 public:
  virtual ~Player() = default;
  virtual void publish(State const& state) = 0;
  // Tells the desktop the position jumped.
  virtual void seeked(std::int64_t positionUs) = 0;
  // The bus name the player holds.
  virtual std::string busName() const = 0;
};

// The position a client is told `since` after `published` was published or
// its position was seeked to: while playing, the published position moved
// on by the time since at the playback rate, never past the length (when
// one is known); paused or stopped, the published position.
inline std::int64_t positionAt(State const& published, std::chrono::steady_clock::duration since) {
  if (published.status != "Playing") return published.positionUs;
  double const elapsedUs = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(
                               std::max(since, std::chrono::steady_clock::duration::zero()))
                                                   .count());
  double const rate = published.rate > 0.0 ? published.rate : 0.0;  // NaN too
  // Bounded before the cast: a stale publish a year old stays in range.
  double const movedUs = std::min(elapsedUs * std::min(rate, 1e3), 1e15);
  std::int64_t const now = published.positionUs + static_cast<std::int64_t>(movedUs);
  return published.lengthUs > 0 ? std::min(now, std::max(published.lengthUs, published.positionUs)) : now;
}

// The clock positions are read by; the steady clock when empty.
using Clock = std::function<std::chrono::steady_clock::time_point()>;

// The player on the session bus; null, after a warning, when there is no
// session bus or the object cannot be exported.
std::unique_ptr<Player> openPlayer(Handlers handlers, Clock clock = {});

// "org.mpris.MediaPlayer2.talvoro", or with ".instance<pid>" when that is taken.
inline constexpr char const* kBusName = "org.mpris.MediaPlayer2.talvoro";
inline constexpr char const* kObjectPath = "/org/mpris/MediaPlayer2";

}  // namespace talvoro::mpris
