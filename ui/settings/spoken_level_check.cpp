#include "ui/settings/spoken_level_check.h"

#include <chrono>
#include <utility>

#include "a11y/announcer.h"

namespace talvoro::ui {

using namespace std::chrono_literals;

SpokenLevelCheck::SpokenLevelCheck(TimeSource& time, a11y::Announcer& announcer, std::function<float()> level,
                                   std::function<void()> stopMeter)
    : announcer(announcer), level(std::move(level)), stopMeter(std::move(stopMeter)), timer(time, [this] { tick(); }) {}

void SpokenLevelCheck::begin() {
  announcer.announce("Listening. Say something.", a11y::Priority::normal);
  check = LevelCheck{};
  timer.start(100ms);
}

void SpokenLevelCheck::tick() {
  auto const said = check.tick(level());
  if (!said) return;
  timer.stop();
  stopMeter();
  announcer.announce(*said, a11y::Priority::normal);
}

}  // namespace talvoro::ui
