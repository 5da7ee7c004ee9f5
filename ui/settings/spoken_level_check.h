// A spoken microphone check from start to end: it says it listens, reads the
// meter every 100 ms and, on the fifteenth reading, has the meter stopped and
// says the level heard.
#pragma once

#include <functional>

#include "base/timer.h"
#include "ui/settings/settings_rules.h"

namespace talvoro::a11y {
class Announcer;
}

namespace talvoro::ui {

class SpokenLevelCheck {
 public:
  // `level` reads the meter; `stopMeter` is called once the result is known,
  // before it is said.
  SpokenLevelCheck(TimeSource& time, a11y::Announcer& announcer, std::function<float()> level,
                   std::function<void()> stopMeter);

  bool running() const { return timer.running(); }
  // Starts a check; the meter is listening already.
  void begin();

 private:
  void tick();

  a11y::Announcer& announcer;
  std::function<float()> level;
  std::function<void()> stopMeter;
  LevelCheck check;
  Timer timer;
};

}  // namespace talvoro::ui
