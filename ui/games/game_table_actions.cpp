// What the user does at a game table: acting on pieces and their moves, the
// action bar's buttons, and the "Game options…" menu.
#include <wx/menu.h>

#include <algorithm>

#include "games/pieces.h"
#include "kit/form_dialog.h"
#include "kit/utf8.h"
#include "ui/games/game_table_view.h"

namespace talvoro::ui {

// The row is turned into a piece id and the piece is then looked up by that id in the current
// view, because a row index need not match a piece index. An unknown zone, a row past the end, an
// empty id or a zone without a role ends quietly. A refusal is spoken before any kind of action is
// tried.
void GameTableView::activatePiece(std::string const& zoneId, std::size_t row) {
  auto const* found = zone(zoneId);
  auto const* list = zones->find(zoneId);
  if (found == nullptr || list == nullptr || row >= list->rows.items.size()) return;
  std::string const pieceId = list->rows.items[row].id;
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
        showMoves(piece->moves, list->list->window());
      }
      break;
    case games::RoleKind::ChooseOption:
      if (!role->second.actions.empty()) session.act(games::optionBody(*role->second.actions.front(), *piece));
      break;
    case games::RoleKind::Other: {
      // Choosing only changes the local selection; nothing is sent until press() handles a
      // select_pieces action for the zone.
      say(zones->toggle(*found, role->second, piece->id) ? "Chosen" : "Not chosen");
      break;
    }
  }
}

void GameTableView::showMoves(std::vector<games::Move> const& moves, wxWindow* over) {
  wxMenu menu;
  for (auto const& move : moves) {
    // Each handler owns a copy of its body, so it does not depend on the move list it came from.
    auto body = move.body;
    kit::appendMenuItem(menu, controlText(move.label), [this, body] { session.act(body); });
  }
  over->PopupMenu(&menu);
}

void GameTableView::showPieceMenu(std::string const& zoneId) {
  auto const* found = zone(zoneId);
  auto const* list = zones->find(zoneId);
  if (found == nullptr || list == nullptr) return;
  auto const roles = games::zoneRoles(session.snapshot().view);
  auto const role = roles.find(zoneId);
  if (role == roles.end()) return;
  auto const row = list->list->selectedRow();
  // Stays null when no row is selected or its id is not in the view; pieceMenu() is asked all the
  // same.
  games::Piece const* piece = nullptr;
  if (row && *row < list->rows.items.size()) {
    std::string const id = list->rows.items[*row].id;
    for (auto const& item : found->pieces) {
      if (!id.empty() && item.id == id) piece = &item;
    }
  }
  auto const items = pieceMenu(role->second, piece, zones->chosen(zoneId));
  wxMenu menu;
  for (auto const& item : items) {
    wxString const label = kit::fromUtf8(item.label);
    switch (item.kind) {
      case PieceItem::Kind::Act: {
        std::size_t const at = *row;
        // Goes back through activatePiece(), so the role and any refusal are checked again when
        // the item is picked.
        kit::appendMenuItem(menu, label, [this, zoneId, at] { activatePiece(zoneId, at); });
        break;
      }
      case PieceItem::Kind::Move: {
        auto body = item.body;
        kit::appendMenuItem(menu, label, [this, body] { session.act(body); });
        break;
      }
      case PieceItem::Kind::Press: {
        std::string const id = item.actionId;
        kit::appendMenuItem(menu, label, [this, id] { press(id); });
        break;
      }
      case PieceItem::Kind::Separator:
        menu.AppendSeparator();
        break;
    }
  }
  // Instead of an empty menu the user hears why the piece can't be used, or just "Unavailable".
  if (menu.GetMenuItemCount() == 0) {
    say(piece != nullptr && !piece->selectable ? unavailableText(session.snapshot().view, *piece) : "Unavailable");
    return;
  }
  list->list->window()->PopupMenu(&menu);
}

// A press while the session is busy is dropped, not queued. A selection must fit the action's
// limits before it is sent. For other actions, one move is sent directly, several open a menu, and
// none sends the button's own body.
void GameTableView::press(std::string const& actionId) {
  auto const* found = action(actionId);
  if (found == nullptr || session.busy()) return;
  if (found->kind == "select_pieces") {
    auto const& picked = zones->chosen(found->zone);
    if (!games::selectionFits(*found, picked.size())) {
      say(games::selectionHint(*found, picked.size()));
      return;
    }
    // The body is built before clearChosen(), which drops the selection it is made from.
    auto body = games::selectionBody(*found, picked);
    zones->clearChosen(found->zone);
    session.act(std::move(body));
    return;
  }
  if (found->moves.size() == 1) {
    session.act(found->moves.front().body);
  } else if (found->moves.empty()) {
    session.act(games::buttonBody(*found));
  } else {
    // The button may sit in the bar or among the controls below; the menu opens over whichever has
    // it, else over the view itself.
    wxWindow* over = bar->button(actionId);
    if (over == nullptr) over = controls->button(actionId);
    showMoves(found->moves, over != nullptr ? over : this);
  }
}

void GameTableView::showOptions() {
  auto menu = optionsMenu();
  // PopupMenu() does not take ownership, so the local pointer keeps the menu alive until it
  // closes.
  optionsButton->PopupMenu(menu.get());
}

std::unique_ptr<wxMenu> GameTableView::optionsMenu() { return tableOptions.menu(); }

}  // namespace talvoro::ui
