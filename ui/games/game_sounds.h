// The sounds that mark what happens at a game table: names of the game
// sound bank queued and played 150 ms apart, one of each name's takes picked
// at random (never the same take twice in a row), through the hangout's
// stage while the user is in a hangout and otherwise through a sound-effects
// player of its own. Two preferences turn them on and set their volume.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/timer.h"

namespace talvoro::audio {
class SoundPack;
class SoundEffects;
}  // namespace talvoro::audio
namespace talvoro::hangout {
class HangoutSession;
}

namespace talvoro::ui {

class GameSounds {
 public:
  using Clock = std::chrono::steady_clock;
  using Bytes = std::vector<unsigned char>;
  using Loader = std::function<std::optional<Bytes>()>;

  // Where the player reads and plays; the program's are the sound pack, the
  // hangout stage and a sound-effects player (see `over`).
  struct Outputs {
    std::function<std::optional<Bytes>(std::string const& entry)> read;
    std::function<bool()> inHangout;  // the hangout session is not disconnected
    std::function<bool(std::string const& key, Loader const& loader, float volume)> stage;
    std::function<void(Bytes bytes, float volume)> effects;
    std::function<Clock::time_point()> now = &Clock::now;
    // Told of every take started, and whether the stage played it (tests).
    std::function<void(std::string const& take, bool onStage)> started;
  };

  GameSounds(Outputs outputs, TimeSource& time);
  // Over the program's pack, the hangout's stage and an output of its own.
  static std::unique_ptr<GameSounds> over(hangout::HangoutSession& hangout, audio::SoundPack const& pack,
                                          TimeSource& time);
  ~GameSounds();
  GameSounds(GameSounds const&) = delete;
  GameSounds& operator=(GameSounds const&) = delete;

  // Queues the names; nothing when game sounds are off.
  void play(std::vector<std::string> const& names);
  // Whether the bank holds the name with at least one take.
  bool has(std::string const& name);

  static bool enabled();
  static float volume();
  static void setEnabled(bool on);
  static void setVolume(float volume);

  // The takes of a name left to pick from after `last`: all but `last`
  // when that leaves any, else all of them.
  static std::vector<std::string> candidates(std::vector<std::string> const& takes, std::string const& last);

  // Each sound name of the bank with the files of its takes.
  using Bank = std::map<std::string, std::vector<std::string>>;
  using Read = std::function<std::optional<Bytes>(std::string const& entry)>;
  // The bank of the pack `owner` reads through `read`, read on the first
  // call for that pack and lent on every later one: the program reads its
  // pack's bank once, however many tables open, and says once when the
  // pack has none.
  static std::shared_ptr<Bank const> sharedBank(void const* owner, Read const& read);

 private:
  static std::shared_ptr<Bank const> readBank(Read const& read);
  Bank const& bank();
  void playNow(std::string const& name);
  void gapDue();

  Outputs outputs;
  std::shared_ptr<audio::SoundEffects> effects;  // set by `over`
  std::shared_ptr<Bank const> loaded;
  std::deque<std::string> queue;
  Timer gap;
  std::map<std::string, std::string> lastTake;
  std::map<std::string, Clock::time_point> lastPlayed;
};

}  // namespace talvoro::ui
