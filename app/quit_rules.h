// What a request to quit does, from where it came and what is open: a signal
// always ends the program, closing any dialog first; the desktop's
// end-of-session query and File, Exit wait for a modal dialog.
#pragma once

#include <optional>
#include <string>

namespace talvoro::app {

enum class QuitSource {
  // SIGTERM or SIGINT: the session ends, or Ctrl+C in the console. Nobody
  // may be there to answer a dialog, so it is never refused.
  signal,
  // The desktop's end-of-session query, which a program may answer with no.
  sessionQuery,
  // File, Exit or the media controls' Quit.
  command,
};

enum class QuitStep {
  // A quit is already under way: nothing more to do.
  ignore,
  // A modal dialog holds the program: it comes forward, says why, and the
  // program stays.
  refuse,
  // End the open dialogs (their modal loops return), then ask again once
  // they have gone.
  closeDialogs,
  // Close the main window for good: the program shuts down.
  quit,
};

QuitStep quitStep(QuitSource source, bool dialogOpen, bool underway);

// What File, Exit asks before it quits: nothing, unless quitting would also
// leave the hangout the user is in.
struct ExitQuestion {
  std::string title;
  std::string message;
  std::string confirm;
  std::string cancel;
};
std::optional<ExitQuestion> exitQuestion(bool inHangout, std::string const& hangoutTitle);

}  // namespace talvoro::app
