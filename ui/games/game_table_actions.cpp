// What the user does at a game table: acting on pieces and their moves, the
// action bar's buttons, and the "Game options…" menu with its confirmations.
#include <wx/menu.h>

#include <algorithm>
#include <cmath>

#include "auth/auth_manager.h"
#include "games/pieces.h"
#include "kit/form_dialog.h"
#include "kit/platform_helpers.h"
#include "ui/games/game_table_view.h"
#include "ui/games/start_flows.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

void GameTableView::activatePiece(std::string const& zoneId, std::size_t row) {
  auto const* found = zone(zoneId);
  auto const list = zoneLists.find(zoneId);
  if (found == nullptr || list == zoneLists.end() || row >= list->second->rows.rows.size()) return;
  std::string const pieceId = list->second->rows.rows[row].id;
  auto const piece = std::find_if(found->pieces.begin(), found->pieces.end(),
                                  [&](games::Piece const& item) { return !pieceId.empty() && item.id == pieceId; });
  if (piece == found->pieces.end()) return;
  auto const roles = games::zoneRoles(session.snapshot().view);
  auto const role = roles.find(zoneId);
  if (role == roles.end()) return;
  if (auto const refused = pieceRefusal(session.snapshot().view, role->second, *piece)) {
    say(*refused);
    return;
  }
  switch (role->second.kind) {
    case games::RoleKind::ChooseMove:
      if (piece->moves.size() == 1) {
        session.act(piece->moves.front().body);
      } else {
        showMoves(piece->moves, list->second->list->window());
      }
      break;
    case games::RoleKind::ChooseOption:
      if (!role->second.actions.empty()) session.act(games::optionBody(*role->second.actions.front(), *piece));
      break;
    case games::RoleKind::Other: {
      auto& picked = chosen[zoneId];
      picked = games::toggled(picked, piece->id);
      fillZone(*list->second, *found, &role->second);
      bool const now = std::find(picked.begin(), picked.end(), piece->id) != picked.end();
      say(now ? "Chosen" : "Not chosen");
      break;
    }
  }
}

void GameTableView::showMoves(std::vector<games::Move> const& moves, wxWindow* over) {
  wxMenu menu;
  for (auto const& move : moves) {
    auto body = move.body;
    kit::appendMenuItem(menu, controlText(move.label), [this, body] { session.act(body); });
  }
  over->PopupMenu(&menu);
}

void GameTableView::showPieceMenu(std::string const& zoneId) {
  auto const* found = zone(zoneId);
  auto const list = zoneLists.find(zoneId);
  if (found == nullptr || list == zoneLists.end()) return;
  auto const roles = games::zoneRoles(session.snapshot().view);
  auto const role = roles.find(zoneId);
  if (role == roles.end()) return;
  auto const row = list->second->list->selectedRow();
  games::Piece const* piece = nullptr;
  if (row && *row < list->second->rows.rows.size()) {
    std::string const id = list->second->rows.rows[*row].id;
    for (auto const& item : found->pieces) {
      if (!id.empty() && item.id == id) piece = &item;
    }
  }
  wxMenu menu;
  if (piece != nullptr && piece->selectable) {
    std::size_t const at = *row;
    switch (role->second.kind) {
      case games::RoleKind::ChooseOption:
        kit::appendMenuItem(menu, "&Choose\tEnter", [this, zoneId, at] { activatePiece(zoneId, at); });
        break;
      case games::RoleKind::Other: {
        auto const& picked = chosen[zoneId];
        bool const isIn = std::find(picked.begin(), picked.end(), piece->id) != picked.end();
        kit::appendMenuItem(menu, isIn ? "Un&choose\tSpace" : "&Choose\tSpace",
                            [this, zoneId, at] { activatePiece(zoneId, at); });
        break;
      }
      case games::RoleKind::ChooseMove:
        for (auto const& move : piece->moves) {
          auto body = move.body;
          kit::appendMenuItem(menu, controlText(move.label), [this, body] { session.act(body); });
        }
        break;
    }
  }
  if (role->second.kind == games::RoleKind::Other) {
    if (menu.GetMenuItemCount() > 0) menu.AppendSeparator();
    for (auto const* item : role->second.actions) {
      std::string const id = item->id;
      kit::appendMenuItem(menu, controlText(item->label), [this, id] { press(id); });
    }
  }
  if (menu.GetMenuItemCount() == 0) {
    say(piece != nullptr && !piece->selectable ? unavailableText(session.snapshot().view, *piece) : "Unavailable");
    return;
  }
  list->second->list->window()->PopupMenu(&menu);
}

void GameTableView::press(std::string const& actionId) {
  auto const* found = action(actionId);
  if (found == nullptr || session.busy()) return;
  if (found->kind == "select_pieces") {
    auto& picked = chosen[found->zone];
    if (!games::selectionFits(*found, picked.size())) {
      say(games::selectionHint(*found, picked.size()));
      return;
    }
    auto body = games::selectionBody(*found, picked);
    picked.clear();
    session.act(std::move(body));
    return;
  }
  if (found->moves.size() == 1) {
    session.act(found->moves.front().body);
  } else if (found->moves.empty()) {
    session.act(games::buttonBody(*found));
  } else {
    wxWindow* over = this;
    if (auto it = barButtons.find(actionId); it != barButtons.end()) {
      over = it->second;
    } else if (auto aside = controlButtons.find(actionId); aside != controlButtons.end()) {
      over = aside->second;
    }
    showMoves(found->moves, over);
  }
}

bool GameTableView::holdsSeat() const {
  for (auto const& seat : session.snapshot().view.seats) {
    if (seat.isYou && seat.state != "left" && seat.state != "removed") return true;
  }
  return false;
}

bool GameTableView::mayManage() {
  auto const& table = session.snapshot().table;
  std::string const me =
      ctx.auth.state() == auth::AuthState::signedIn ? ctx.auth.session().userId : std::string();
  if (!table.createdById.empty() && table.createdById == me) return true;
  if (table.venueType == "conversation") return true;
  return setup.mayEnd && setup.mayEnd();
}

void GameTableView::showOptions() {
  auto menu = optionsMenu();
  optionsButton->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> GameTableView::optionsMenu() {
  auto const& snapshot = session.snapshot();
  auto const& view = snapshot.view;
  std::string gameKey = snapshot.table.gameKey.empty() ? view.gameKey : snapshot.table.gameKey;
  bool const venue = snapshot.table.venueType == "hangout" || snapshot.table.venueType == "conversation";
  OptionsState state{.finished = session.finished(),
                     .hasStepAway = std::any_of(view.actions.begin(), view.actions.end(),
                                                [](games::Action const& item) { return item.id == "table.away"; }),
                     .holdsSeat = holdsSeat(),
                     .lobby = view.status == "lobby",
                     .mayManage = venue && mayManage()};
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
        kit::appendMenuItem(menu, "&How to play", [this, gameKey] { showGameRules(this, ctx, gameKey, rules.renew()); });
        break;
      case OptionItem::Sounds: {
        // Made as a check item: on GTK a plain item turned checkable later
        // has no check mark to set.
        auto* check = menu.AppendCheckItem(wxID_ANY, "Game &sounds");
        check->Check(GameSounds::enabled());
        menu.Bind(
            wxEVT_MENU,
            [this](wxCommandEvent&) {
              bool const on = !GameSounds::enabled();
              GameSounds::setEnabled(on);
              say(on ? "Game sounds on." : "Game sounds off.");
            },
            check->GetId());
        break;
      }
      case OptionItem::Volume: {
        auto* volume = new wxMenu;
        int const current = static_cast<int>(std::lround(GameSounds::volume() * 100.0f));
        for (int percent : {25, 50, 75, 100}) {
          wxString const label = wxString::Format("%d%%%s", percent, percent == current ? ", current" : "");
          kit::appendMenuItem(*volume, label, [this, percent] {
            GameSounds::setVolume(static_cast<float>(percent) / 100.0f);
            sounds->play({"tap-soft"});
          }, &menu);
        }
        menu.AppendSubMenu(volume, "Sound &volume");
        break;
      }
      case OptionItem::StepAway:
      case OptionItem::LeaveSeat:
      case OptionItem::LeaveGame:
        if (!seatPart && !state.finished) menu.AppendSeparator();
        seatPart = true;
        if (item == OptionItem::StepAway) {
          kit::appendMenuItem(menu, "Step &away", [this] { session.act({{"type", "table.away"}}); });
        } else if (item == OptionItem::LeaveSeat) {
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

void GameTableView::confirmEnd() {
  std::string const name = session.snapshot().table.name;
  if (!kit::confirm(this, {.title = wxString::FromUTF8("End this " + name + " table?"),
                           .message = "The game ends for everyone at the table.",
                           .confirmLabel = "End table",
                           .cancelLabel = "Keep playing",
                           .warning = true})) {
    return;
  }
  std::string const id = session.tableId();
  auto ended = setup.onEnded;
  session.end([ended, id] {
    if (ended) ended(id);
  });
}

void GameTableView::confirmRemove(games::Seat seat) {
  if (session.snapshot().view.status != "lobby" &&
      !kit::confirm(this, {.title = wxString::FromUTF8("Remove " + seat.name + "?"),
                           .message = "A bot takes their seat for the rest of the game.",
                           .confirmLabel = "Remove",
                           .cancelLabel = "Cancel",
                           .warning = false})) {
    return;
  }
  session.act({{"type", "table.remove_seat"},
               {"seat", seat.seat},
               {"user_id", seat.userId ? nlohmann::json(*seat.userId) : nlohmann::json(nullptr)}});
}

void GameTableView::confirmLeave() {
  bool const solo = session.snapshot().table.venueType == "solo";
  if (!kit::confirm(this, {.title = "Leave this game?",
                           .message = solo ? "Leaving ends this game." : "A bot finishes your seat for you.",
                           .confirmLabel = "Leave",
                           .cancelLabel = "Stay",
                           .warning = false})) {
    return;
  }
  session.leave();
}

}  // namespace talvoro::ui
