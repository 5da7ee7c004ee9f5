#include "app/quit_rules.h"

namespace talvoro::app {

QuitStep quitStep(QuitSource source, bool dialogOpen, bool underway) {
  if (underway) return QuitStep::ignore;
  if (!dialogOpen) return QuitStep::quit;
  return source == QuitSource::signal ? QuitStep::closeDialogs : QuitStep::refuse;
}

}  // namespace talvoro::app
