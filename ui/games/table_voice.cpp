/*
 * Passes a table's lines to the announcer in batches and its sound names to the player. say()
 * queues a line and starts the timer, whose flush() announces the batch or leaves it kept in
 * speech. tick() sends kept lines through say() again once the screen is back in use.
 */
#include "ui/games/table_voice.h"

#include "a11y/announcer.h"
#include "games/event_sounds.h"

namespace talvoro::ui {

TableVoice::TableVoice(Setup setup_, TimeSource& time)
    : setup(std::move(setup_)), flushTimer(time, [this] { flush(); }) {}

void TableVoice::say(std::string const& text) {
  if (speech.say(text) && !flushTimer.running()) flushTimer.startOnce(SpeechBatch::kWindow);
}

// Without an inUse callback the screen counts as out of use.
void TableVoice::flush() {
  if (auto text = speech.flush(setup.inUse && setup.inUse()))
    setup.announcer->announce(*text, a11y::Priority::normal);
}

void TableVoice::tick(bool inUse) {
  if (!inUse) {
    wasInUse = false;
    return;
  }
  // Only the change into use replays lines.
  if (wasInUse) return;
  wasInUse = true;
  for (auto const& line : speech.comeBack()) say(line);
}

void TableVoice::events(std::vector<games::Event> const& events, nlohmann::json const& soundMap) {
  sound(games::soundsFor(events, soundMap, [this](std::string const& name) { return setup.sounds->has(name); }));
}

void TableVoice::refused(nlohmann::json const& soundMap) { sound({games::refusedSound(soundMap)}); }

void TableVoice::tap() { setup.sounds->play({"tap-soft"}); }

void TableVoice::sound(std::vector<std::string> const& names) {
  if (setup.soundsAsked) setup.soundsAsked(names);
  setup.sounds->play(names);
}

}  // namespace talvoro::ui
