/*
 * Fills the directory's game entries with lambdas: one builds the games view, the other two use
 * dynamic_cast to tell what a panel is, so a null panel or one of another type gives false.
 */
#include "ui/games/game_entries.h"

#include "ui/games/game_table_view.h"
#include "ui/games/games_view.h"

namespace talvoro::ui {

void addGameViews(app::ViewDirectory& directory, audio::SoundPack const* pack) {
  GameTableView::useSoundPack(pack);
  directory.games = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new GamesView(parent, ctx);
  };
  directory.isGames = [](kit::ViewPanel* view) { return dynamic_cast<GamesView*>(view) != nullptr; };
  directory.showsGameTable = [](kit::ViewPanel* view, std::string const& tableId) {
    auto* table = dynamic_cast<GameTableView*>(view);
    return table != nullptr && table->tableId() == tableId;
  };
}

}  // namespace talvoro::ui
