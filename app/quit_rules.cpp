/*
 * Answers both quit questions from its arguments alone, keeping no state and closing nothing
 * itself.
 */
#include "app/quit_rules.h"

namespace talvoro::app {

QuitStep quitStep(QuitSource source, bool dialogOpen, bool underway) {
  // Tested first: a second signal during a quit is ignored even with a dialog open.
  if (underway) return QuitStep::ignore;
  if (!dialogOpen) return QuitStep::quit;
  return source == QuitSource::signal ? QuitStep::closeDialogs : QuitStep::refuse;
}

std::optional<ExitQuestion> exitQuestion(bool inHangout, std::string const& hangoutTitle) {
  if (!inHangout) return std::nullopt;
  return ExitQuestion{"Exit Talvoro?", "You're in " + hangoutTitle + ". Exiting Talvoro will leave it.", "Exit",
                      "Cancel"};
}

}  // namespace talvoro::app
