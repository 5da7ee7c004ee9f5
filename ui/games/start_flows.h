// Starting and explaining games: the rules of one game in a dialog, a new
// table at a hangout or a conversation, and a table of the user with bots.
#pragma once

#include <wx/window.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/cancel.h"
#include "games/venue_table.h"
#include "sdk/models/GameCatalogEntry.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

// "How to play": the dialog follows when the answer arrives.
void showGameRules(wxWindow* parent, app::AppContext& ctx, std::string const& gameKey, CancelToken token);

using TableCreated = std::function<void(std::string const& tableId, std::string const& title)>;
// Asks for a game (and, with `askPace`, when to play) and makes its table
// at the place; `onCreated` hears of the new table once.
void startVenueGame(wxWindow* parent, app::AppContext& ctx, games::VenueTable::Place const& place, bool askPace,
                    CancelToken token, TableCreated onCreated);

// Asks how many bots, makes the table and opens it.
void playAgainstBots(wxWindow* parent, app::AppContext& ctx, sdk::models::GameCatalogEntry const& game,
                     CancelToken token);

}  // namespace talvoro::ui
