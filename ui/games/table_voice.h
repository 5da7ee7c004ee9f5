// What a game table says and sounds: the lines of one burst of updates as
// one announcement, kept while the screen is out of use and said once it is
// back, and the game sounds of the table's events and refusals.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/timer.h"
#include "games/records.h"
#include "ui/games/game_sounds.h"
#include "ui/games/table_rules.h"

namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::ui {

class TableVoice {
 public:
  struct Setup {
    a11y::Announcer* announcer = nullptr;
    std::unique_ptr<GameSounds> sounds;
    // The screen is in front and in the active window.
    std::function<bool()> inUse;
    // Told of the sound names asked for, before they play (tests).
    std::function<void(std::vector<std::string> const&)> soundsAsked;
  };

  TableVoice(Setup setup, TimeSource& time);

  // Queues a line: the lines of one burst are said as one.
  void say(std::string const& text);
  // The screen's state at a tick: on coming back into use it says what
  // it kept meanwhile.
  void tick(bool inUse);
  // The sounds of an update's events, under the table's sound map.
  void events(std::vector<games::Event> const& events, nlohmann::json const& soundMap);
  // The sound of a refused move, under the table's sound map.
  void refused(nlohmann::json const& soundMap);
  // A short tap at the volume just chosen.
  void tap();

 private:
  void sound(std::vector<std::string> const& names);
  void flush();

  Setup setup;
  SpeechBatch speech;
  bool wasInUse = false;
  Timer flushTimer;
};

}  // namespace talvoro::ui
