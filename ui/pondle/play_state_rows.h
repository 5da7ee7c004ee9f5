// Keeps a list of pondles in step with the player: rows change in place, so
// a screen reader does not read the selected row again, and the word the
// selected row gains ("playing", "paused") is said once.
#pragma once

#include <string>

#include "base/signal.h"
#include "format/pondle.h"

namespace kit {
class VirtualList;
}

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class PondleListSource;

class PlayStateRows {
 public:
  // `list` shows `source`; the view owning this object owns both and keeps
  // them longer.
  PlayStateRows(app::AppContext& context, kit::VirtualList& list, PondleListSource& source);
  PlayStateRows(PlayStateRows const&) = delete;
  PlayStateRows& operator=(PlayStateRows const&) = delete;

 private:
  void playerChanged();

  app::AppContext& ctx;
  kit::VirtualList& list;
  PondleListSource& source;
  // The selected pondle's play state as its row last said it.
  std::string heardId;
  format::PlayState heardState = format::PlayState::Idle;
  Connection connection;
};

}  // namespace talvoro::ui
