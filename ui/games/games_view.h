// The Games screen: the user's own tables (hidden while there are none) and
// the catalogue, each game playable against bots and its rules readable.
#pragma once

#include <nlohmann/json.hpp>

#include "base/cancel.h"
#include "games/records.h"
#include "kit/view_panel.h"
#include "sdk/models/GameCatalogEntry.h"
#include "ui/games/table_controls.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class GamesView : public kit::ViewPanel {
 public:
  struct MyTable {
    games::TableSummary table;
    std::string place;
  };

  GamesView(wxWindow* parent, app::AppContext& ctx);

  wxWindow* initialFocus() override;
  void reload() override;
  void initUi() override;

  void openMine(std::size_t row);
  void showGameActions();

 private:
  void loadMine();

  app::AppContext& ctx;
  CancelScope loadingGames;  // the catalogue: the last load wins
  CancelScope loadingMine;   // the user's tables: the last load wins
  CancelScope starting;      // tables started against bots: each answer counts
  CancelScope rules;         // "How to play": the last asked wins
  TableRows mineRows;
  std::vector<MyTable> mine;
  TableRows gameRows;
  std::vector<sdk::models::GameCatalogEntry> catalogue;
  kit::VirtualList* mineList = nullptr;
  kit::VirtualList* gamesList = nullptr;
  bool gamesLoaded = false;
};

}  // namespace talvoro::ui
