// What a request to quit does, from where it came and what is open: a signal
// always ends the program, closing any dialog first; the desktop's
// end-of-session query and File, Exit wait for a modal dialog.
#pragma once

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

}  // namespace talvoro::app
