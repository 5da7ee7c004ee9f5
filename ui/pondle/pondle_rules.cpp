/*
 * Builds the texts for a failed load and picks the word to speak when a play state changes.
 */
#include "ui/pondle/pondle_rules.h"

#include "format/shortcuts.h"
#include "format/text.h"

namespace talvoro::ui {

std::string pondleLoadFailedText(std::string const& message) {
  // endSentence closes the failure message first, so that the shortcut hint starts a new sentence.
  return format::endSentence(pondleLoadFailedAnnouncement(message)) + " Press " +
         format::writtenShortcut("Ctrl+R", format::Platform::Other) + " to try again.";
}

std::string pondleLoadFailedAnnouncement(std::string const& message) { return "Couldn't load this pondle: " + message; }

std::optional<std::string> playStateNews(format::PlayState before, format::PlayState after) {
  if (after == before) return std::nullopt;
  if (after == format::PlayState::Playing) return "playing";
  if (after == format::PlayState::Paused) return "paused";
  // Loading ends here, as does any other state without a word of its own.
  return std::nullopt;
}

}  // namespace talvoro::ui
