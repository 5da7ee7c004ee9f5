/*
 * Fills two lists from two separate requests and turns a chosen row into a running table, a rules
 * dialog or a spoken hint. initUi builds the controls and then calls reload, which asks for the
 * user's tables through loadMine and for the catalogue itself. Each answer rebuilds a row list for
 * display and a parallel vector of records, so a row number from a list indexes both. Showing the
 * screen again refreshes the user's tables but not the catalogue.
 */
#include "ui/games/games_view.h"

#include <wx/menu.h>

#include "sdk/endpoint_table.h"
#include "sdk/endpoints.h"
#include "a11y/announcer.h"
#include "api/api_client.h"
#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "ui/games/game_table_view.h"
#include "ui/games/start_flows.h"
#include "ui/games/table_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

GamesView::GamesView(wxWindow* parent, app::AppContext& ctx_) : kit::ViewPanel(parent), ctx(ctx_) {
  setTitle("Games");
}

void GamesView::initUi() {
  mineList = addList({.label = "Your games",
                      .source = &mineRows,
                      .columns = {{"Table", 420}},
                      .placement = {"mine", "main", 1}});
  // Row numbers are checked against the record vectors rather than the list, in openMine here and
  // in the handler for the games below.
  mineList->onActivate = [this](std::size_t row) { openMine(row); };
  if (labels.contains("mine")) labels["mine"]->Hide();
  mineList->window()->Hide();
  gamesList = addList({.label = "Games",
                       .source = &gameRows,
                       .columns = {{"Game", 520}},
                       .placement = {"games", "main", 2}});
  gamesList->onActivate = [this](std::size_t row) {
    if (row < catalogue.size()) playAgainstBots(this, ctx, catalogue[row], starting.token());
  };
  // The row passed in is ignored: the menu acts on the list's selected row.
  gamesList->onContextMenu = [this](std::optional<std::size_t>) { showGameActions(); };
  addText({wxString::FromUTF8("Loading games…"), {"status", "main", 0}});
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    // Until a catalogue has loaded, showing the screen asks for nothing here, as the reload at the
    // end of initUi already asks for the user's tables.
    if (event.IsShown() && gamesLoaded) loadMine();
  });
  // Comes last because the answers write to both lists and to the status text, which must exist by
  // then.
  reload();
}

wxWindow* GamesView::initialFocus() {
  // The user's tables take the focus only while their list is shown; before initUi both pointers
  // are null and the base class decides.
  if (mineList != nullptr && mineList->window()->IsShown()) return mineList->window();
  if (gamesList != nullptr) return gamesList->window();
  return kit::ViewPanel::initialFocus();
}

void GamesView::reload() {
  loadMine();
  ctx.api.call(
      sdk::endpoints::Games::games({.renderer = 1}), loadingGames.renew(),
      [this](Result<sdk::models::GameCatalogResponse> answer) {
        if (!answer.ok()) {
          texts["status"]->SetLabel(wxString::FromUTF8("Games didn't load: " + answer.error().message));
          return;
        }
        catalogue.clear();
        gameRows.items.clear();
        // Both vectors grow in step and without skipping an entry, which keeps catalogue[row] the
        // game shown at that row.
        for (auto const& entry : answer.value().data.games) {
          gameRows.items.push_back({entry.key, catalogueRow(entry)});
          catalogue.push_back(entry);
        }
        gamesLoaded = true;
        gamesList->refresh(true);
        // Selects the first game only when nothing is selected, so a reload doesn't override a
        // selection that is still there.
        if (!gamesList->selectedRow() && !gameRows.items.empty()) gamesList->selectRow(0);
        texts["status"]->SetLabel(catalogue.empty() ? "No games to play yet." : "Enter plays a game against bots.");
        Layout();
      });
}

void GamesView::loadMine() {
  if (ctx.auth.state() != auth::AuthState::signedIn) return;
  ctx.api.call(
      sdk::endpoints::myGameTables(), loadingMine.renew(), [this](Result<sdk::models::GameMyTablesResponse> answer) {
        // A failed load leaves the earlier rows in place and is not announced.
        if (!answer.ok()) return;
        mine.clear();
        mineRows.items.clear();
        for (auto const& entry : answer.value().data.tables) {
          MyTable table{games::summaryOf(entry), entry.place};
          // The row is built before the move below, which empties the record it reads from.
          mineRows.items.push_back({table.table.publicId, myTableRow(table.table, table.place)});
          mine.push_back(std::move(table));
        }
        wxWindow* const window = mineList->window();
        // Read before the list can be hidden, since hiding a focused window may move the focus and
        // lose the answer needed below.
        bool const focused = wxWindow::FindFocus() == window;
        bool const any = !mine.empty();
        if (labels.contains("mine")) labels["mine"]->Show(any);
        window->Show(any);
        mineList->refresh(true);
        if (any && !mineList->selectedRow()) mineList->selectRow(0);
        if (!any && focused) gamesList->focus();
        Layout();
      });
}

void GamesView::openMine(std::size_t row) {
  if (row >= mine.size()) return;
  auto const& table = mine[row].table;
  if (table.venueType == "hangout") {
    ctx.announcer.announce("This table is in a hangout. Join the hangout to play it.", a11y::Priority::normal);
    return;
  }
  GameTableView::open(ctx, table.publicId, wxString::FromUTF8(table.name));
}

void GamesView::showGameActions() {
  auto const row = gamesList->selectedRow();
  if (!row || *row >= catalogue.size()) return;
  // A copy, because events still run while the menu is open and a reload could replace the
  // catalogue under a reference.
  auto const entry = catalogue[*row];
  wxMenu menu;
  kit::appendMenuItem(menu, wxString::FromUTF8("&Play against bots…\tEnter"),
                      [this, entry] { playAgainstBots(this, ctx, entry, starting.token()); });
  kit::appendMenuItem(menu, "&How to play",
                      [this, entry] { showGameRules(this, ctx, entry.key, rules.renew()); });
  gamesList->window()->PopupMenu(&menu);
}

}  // namespace talvoro::ui
