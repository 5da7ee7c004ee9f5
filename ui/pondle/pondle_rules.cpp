#include "ui/pondle/pondle_rules.h"

#include "format/shortcuts.h"
#include "format/text.h"

namespace talvoro::ui {

std::string pondleLoadFailedText(std::string const& message) {
  return format::endSentence(pondleLoadFailedAnnouncement(message)) + " Press " +
         format::writtenShortcut("Ctrl+R", format::Platform::Other) + " to try again.";
}

std::string pondleLoadFailedAnnouncement(std::string const& message) { return "Couldn't load this pondle: " + message; }

}  // namespace talvoro::ui
