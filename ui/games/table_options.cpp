/*
 * Turns the session's current snapshot into a popup menu and carries out what the user picks from
 * it. menu() collects the facts, optionItems() decides which items appear and in what order, and
 * the switch gives each one its handler. The handlers capture this, so the object must outlive the
 * menu. Leaving a started game and ending a table pass through a confirm step first, and removing
 * a player does once the table has left the lobby.
 */
#include "ui/games/table_options.h"

#include <cmath>
#include <vector>

#include "auth/auth_manager.h"
#include "kit/form_dialog.h"
#include "ui/games/game_sounds.h"
#include "ui/games/start_flows.h"
#include "ui/games/table_controls.h"
#include "ui/games/table_rules.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

// Setup's say and tap are called unchecked and must be set; mayEnd and onEnded may be empty.
TableOptions::TableOptions(wxWindow& parent_, app::AppContext& ctx_, games::TableSession& session_, Setup setup_)
    : parent(parent_), ctx(ctx_), session(session_), setup(std::move(setup_)) {}

std::unique_ptr<wxMenu> TableOptions::menu() {
  auto const& snapshot = session.snapshot();
  auto const& view = snapshot.view;
  // The table's key wins and the view's is the fallback; when both are empty, "How to play" is
  // left out.
  std::string gameKey = snapshot.table.gameKey.empty() ? view.gameKey : snapshot.table.gameKey;
  std::string const me =
      ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
  OptionsState const state = optionsState(snapshot, session.finished(), me, setup.mayEnd && setup.mayEnd());
  // Copies, not references: a handler runs after this method has returned, when the snapshot may
  // have changed.
  std::vector<games::Seat> removable;
  for (auto const& seat : view.seats) {
    if (mayRemove(seat, view, snapshot.table.createdById)) removable.push_back(seat);
  }
  auto owned = std::make_unique<wxMenu>();
  wxMenu& menu = *owned;
  bool seatPart = false;
  bool managePart = false;
  for (auto item : optionItems(state, !gameKey.empty(), !removable.empty())) {
    switch (item) {
      case OptionItem::HowToPlay:
        kit::appendMenuItem(menu, "&How to play",
                            [this, gameKey] { showGameRules(&parent, ctx, gameKey, rules.renew()); });
        break;
      case OptionItem::Sounds: {
        // Made as a check item: on GTK a plain item turned checkable later
        // has no check mark to set.
        auto* check = menu.AppendCheckItem(wxID_ANY, "Game &sounds");
        check->Check(GameSounds::enabled());
        menu.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&) {
              // The stored setting is flipped, rather than the item's check mark being read.
              bool const on = !GameSounds::enabled();
              GameSounds::setEnabled(on);
              setup.say(on ? "Game sounds on." : "Game sounds off.");
            },
            check->GetId());
        break;
      }
      case OptionItem::Volume: {
        auto* volume = new wxMenu;
        // Rounded to a whole percent to compare with the rows: 0.75 gives 75 and marks that row,
        // while 0.3 gives 30 and marks none.
        int const current = static_cast<int>(std::lround(GameSounds::volume() * 100.0f));
        for (int percent : {25, 50, 75, 100}) {
          wxString const label = wxString::Format("%d%%%s", percent, percent == current ? ", current" : "");
          kit::appendMenuItem(*volume, label, [this, percent] {
            // The volume is set before the tap, so that the tap is heard at the new level.
            GameSounds::setVolume(static_cast<float>(percent) / 100.0f);
            setup.tap();
          }, &menu);
        }
        menu.AppendSubMenu(volume, "Sound &volume");
        break;
      }
      case OptionItem::StepAway:
      case OptionItem::LeaveSeat:
      case OptionItem::LeaveGame:
        // One separator opens the seat group, whichever of its items comes first. On a finished
        // table only "Step away" can appear here, and it follows the volume directly.
        if (!seatPart && !state.finished) menu.AppendSeparator();
        seatPart = true;
        if (item == OptionItem::StepAway) {
          kit::appendMenuItem(menu, "Step &away", [this] { session.act({{"type", "table.away"}}); });
        } else if (item == OptionItem::LeaveSeat) {
          // Leaving a seat in the lobby happens at once; leaving a started game asks first.
          kit::appendMenuItem(menu, "&Leave your seat", [this] { session.leave(); });
        } else {
          kit::appendMenuItem(menu, wxString::FromUTF8("&Leave game…"), [this] { confirmLeave(); });
        }
        break;
      case OptionItem::Remove:
      case OptionItem::End:
        if (!managePart) menu.AppendSeparator();
        managePart = true;
        if (item == OptionItem::Remove) {
          auto* seats = new wxMenu;
          for (auto const& seat : removable) {
            // The name goes through controlText so that a player called "A & B" keeps the
            // ampersand.
            kit::appendMenuItem(*seats, controlText(seat.name), [this, seat] { confirmRemove(seat); }, &menu);
          }
          menu.AppendSubMenu(seats, "&Remove a player");
        } else {
          kit::appendMenuItem(menu, wxString::FromUTF8("&End table…"), [this] { confirmEnd(); });
        }
        break;
    }
  }
  return owned;
}

void TableOptions::confirmEnd() {
  std::string const name = session.snapshot().table.name;
  if (!kit::confirm(&parent, {.title = wxString::FromUTF8("End this " + name + " table?"),
                              .message = "The game ends for everyone at the table.",
                              .confirmLabel = "End table",
                              .cancelLabel = "Keep playing",
                              .warning = true})) {
    return;
  }
  // The id and the callback are copied into the completion, which therefore does not need this
  // object to be alive still.
  std::string const id = session.tableId();
  auto ended = setup.onEnded;
  session.end([ended, id] {
    if (ended) ended(id);
  });
}

void TableOptions::confirmRemove(games::Seat const& seat) {
  // The status is read when the item is picked, so a game that began while the menu was open still
  // asks.
  if (session.snapshot().view.status != "lobby" &&
      !kit::confirm(&parent, {.title = wxString::FromUTF8("Remove " + seat.name + "?"),
                              .message = "A bot takes their seat for the rest of the game.",
                              .confirmLabel = "Remove",
                              .cancelLabel = "Cancel",
                              .warning = false})) {
    return;
  }
  // The seat goes with the user id it had when the menu was built, or null for a seat without a
  // user.
  session.act({{"type", "table.remove_seat"},
               {"seat", seat.seat},
               {"user_id", seat.userId ? nlohmann::json(*seat.userId) : nlohmann::json(nullptr)}});
}

void TableOptions::confirmLeave() {
  // A solo game has nobody to play on for, so its question says that the game ends.
  bool const solo = session.snapshot().table.venueType == "solo";
  if (!kit::confirm(&parent, {.title = "Leave this game?",
                              .message = solo ? "Leaving ends this game." : "A bot finishes your seat for you.",
                              .confirmLabel = "Leave",
                              .cancelLabel = "Stay",
                              .warning = false})) {
    return;
  }
  session.leave();
}

}  // namespace talvoro::ui
