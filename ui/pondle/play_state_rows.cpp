#include "ui/pondle/play_state_rows.h"

#include "a11y/announcer.h"
#include "audio/playback_controller.h"
#include "kit/virtual_list.h"
#include "ui/pondle/pondle_list_source.h"
#include "ui/pondle/pondle_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

PlayStateRows::PlayStateRows(app::AppContext& context, kit::VirtualList& shownIn, PondleListSource& rows)
    : ctx(context), list(shownIn), source(rows) {
  // From here on the list knows what each row shows: most changes of the
  // player (loading, another pondle) change no row and tell it nothing.
  list.refreshInPlace();
  connection = ctx.playback.changed.connect([this] { playerChanged(); });
}

void PlayStateRows::playerChanged() {
  list.refreshInPlace();
  auto const row = list.selectedRow();
  std::string const id = row ? source.rowId(*row) : std::string();
  auto const now = static_cast<format::PlayState>(ctx.playback.stateFor(id));
  auto const before = id == heardId ? heardState : format::PlayState::Idle;
  // A list under another view on its stack says nothing.
  bool const shown = list.window() != nullptr && list.window()->IsShownOnScreen();
  if (auto news = playStateNews(before, now); news && !id.empty() && shown) {
    ctx.announcer.announce(*news, a11y::Priority::normal);
  }
  // Loading (a seek, a speed change) passes between two states the row
  // shows: what the row said stays the state to compare with.
  if (id != heardId || now != format::PlayState::Loading) heardState = now;
  heardId = id;
}

}  // namespace talvoro::ui
