/*
 * Works out what the game screens show, offer and send, from the records they are given and
 * without touching a window. Most functions are pure: a view, snapshot or catalogue entry goes in,
 * and rows, a place for the focus, menu items or a JSON body come out. The options menu takes two
 * steps, optionsState() reducing the snapshot to flags and optionItems() turning these into an
 * ordered list. PromptWatch and SpeechBatch are the exceptions: they remember earlier calls, so
 * the order of calls matters.
 */
#include "ui/games/table_rules.h"

#include <algorithm>
#include <climits>

#include "games/pieces.h"
#include "games/turns.h"

namespace talvoro::ui {

namespace {

// A count of seats the catalogue names, one when it names none.
int seats(std::optional<std::int64_t> const& count) {
  // Clamped before the cast, so a count of 5,000,000,000 becomes INT_MAX instead of wrapping to an
  // unrelated number.
  return static_cast<int>(std::clamp<std::int64_t>(count.value_or(1), INT_MIN, INT_MAX));
}

}  // namespace

std::vector<Row> seatRows(games::View const& view) {
  std::vector<Row> rows;
  for (auto const& seat : view.seats) rows.push_back({std::to_string(seat.seat), seat.label});
  return rows;
}

std::vector<Row> infoRows(games::View const& view) {
  std::vector<Row> rows;
  for (auto const& item : view.info) rows.push_back({item.id, item.label + ": " + item.value});
  return rows;
}

std::vector<std::string> keptChoices(games::Zone const& zone, games::ZoneRole const* role,
                                     std::vector<std::string> const& chosen) {
  if (role == nullptr || role->kind != games::RoleKind::Other) return {};
  std::vector<std::string> kept;
  for (auto const& id : chosen) {
    // An id must still be in the zone and selectable: from chosen a, b, c, with b gone and c now
    // unavailable, only a is kept.
    bool const selectable = std::any_of(zone.pieces.begin(), zone.pieces.end(),
                                        [&](games::Piece const& piece) { return piece.id == id && piece.selectable; });
    if (selectable) kept.push_back(id);
  }
  return kept;
}

std::vector<Row> zoneRows(games::Zone const& zone, games::ZoneRole const* role, std::vector<std::string> const& chosen) {
  std::vector<Row> rows;
  for (auto const& piece : zone.pieces) {
    std::string line = piece.label;
    if (role != nullptr) {
      // Both suffixes can apply, in this order: "Ace, chosen, unavailable".
      if (games::isChosen(piece, chosen)) line += ", chosen";
      if (!piece.selectable) line += ", unavailable";
    }
    rows.push_back({piece.id, std::move(line)});
  }
  // The list never comes out empty, so there is always a row to read; its empty id marks it as no
  // piece.
  if (rows.empty()) rows.push_back({"", "Nothing here"});
  return rows;
}

std::optional<ActingPlace> actingPlace(games::View const& view, std::map<std::string, std::size_t> const& selected) {
  auto const roles = games::zoneRoles(view);
  for (auto const& zone : view.zones) {
    if (!roles.contains(zone.id)) continue;
    auto const& pieces = zone.pieces;
    auto const at = selected.find(zone.id);
    // The remembered row may date from an earlier view, so its bound is checked before indexing:
    // row 5 of a zone now holding 3 pieces falls through to the first selectable one.
    if (at != selected.end() && at->second < pieces.size() && pieces[at->second].selectable)
      return ActingPlace{ActingPlace::Kind::Zone, zone.id, at->second};
    auto const first = std::find_if(pieces.begin(), pieces.end(), [](games::Piece const& p) { return p.selectable; });
    if (first != pieces.end())
      return ActingPlace{ActingPlace::Kind::Zone, zone.id, static_cast<std::size_t>(first - pieces.begin())};
  }
  auto const bar = games::barActions(view);
  // Two passes over the bar, so that a leading action wins even when an ordinary one stands before
  // it.
  for (auto const* action : bar) {
    if (games::leadsTheBar(*action, bar)) return ActingPlace{ActingPlace::Kind::Bar, action->id, 0};
  }
  for (auto const* action : bar) {
    // rfind from position 0 tests the prefix only: "table.away" is passed over, an id with
    // "table." further in is not.
    if (action->id.rfind("table.", 0) != 0) return ActingPlace{ActingPlace::Kind::Bar, action->id, 0};
  }
  return std::nullopt;
}

std::optional<ActingPlace> ownPlace(games::View const& view, std::map<std::string, std::size_t> const& selected) {
  // A list, as more than one seat may be marked as the user's; a piece counts as theirs when any
  // of its seats is among them.
  std::vector<std::int32_t> yours;
  for (auto const& seat : view.seats)
    if (seat.isYou) yours.push_back(seat.seat);
  auto const isYours = [&](games::Piece const& piece) {
    return std::any_of(piece.seats.begin(), piece.seats.end(), [&](std::int32_t seat) {
      return std::find(yours.begin(), yours.end(), seat) != yours.end();
    });
  };
  if (yours.empty()) return std::nullopt;
  for (auto const& zone : view.zones) {
    auto const& pieces = zone.pieces;
    auto const first = std::find_if(pieces.begin(), pieces.end(), isYours);
    // The first zone with a piece of the user's decides. With their pieces at rows 2 and 4, a
    // selected row 4 is kept, while a selected row 0 gives 2.
    if (first == pieces.end()) continue;
    auto const at = selected.find(zone.id);
    if (at != selected.end() && at->second < pieces.size() && isYours(pieces[at->second]))
      return ActingPlace{ActingPlace::Kind::Zone, zone.id, at->second};
    return ActingPlace{ActingPlace::Kind::Zone, zone.id, static_cast<std::size_t>(first - pieces.begin())};
  }
  return std::nullopt;
}

std::string unavailableText(games::View const& view, games::Piece const& piece) {
  std::string text = "Unavailable";
  std::vector<std::string> owners;
  bool yours = false;
  for (auto const number : piece.seats) {
    for (auto const& seat : view.seats) {
      if (seat.seat != number) continue;
      // One seat of the user's own is enough to drop the owners from the text; seats without a
      // name are passed over.
      if (seat.isYou) yours = true;
      else if (!seat.name.empty()) owners.push_back(seat.name);
    }
  }
  if (!yours && !owners.empty()) {
    text += ": it is ";
    for (std::size_t i = 0; i < owners.size(); ++i) {
      // For Ann, Ben and Cy the separators are ", " and then " and ", giving "Unavailable: it is
      // Ann, Ben and Cy's".
      if (i > 0) text += i + 1 == owners.size() ? " and " : ", ";
      text += owners[i];
    }
    text += "'s";
  }
  if (!view.prompt.text.empty()) text += ". " + view.prompt.text;
  return text;
}

std::optional<std::string> pieceRefusal(games::View const& view, games::ZoneRole const& role,
                                        games::Piece const& piece) {
  // pieceMenu() agrees with this: a piece that is to be moved but has no moves gets no items there
  // either.
  bool const usable = piece.selectable && (role.kind != games::RoleKind::ChooseMove || !piece.moves.empty());
  if (usable) return std::nullopt;
  return unavailableText(view, piece);
}

std::vector<PieceItem> pieceMenu(games::ZoneRole const& role, games::Piece const* piece,
                                 std::vector<std::string> const& chosen) {
  using Kind = PieceItem::Kind;
  std::vector<PieceItem> items;
  if (piece != nullptr && piece->selectable) {
    switch (role.kind) {
      case games::RoleKind::ChooseOption:
        // The part after the tab is the key shown beside the item. These fixed labels keep their
        // single ampersands as mnemonics, while server texts below are escaped.
        items.push_back({.kind = Kind::Act, .label = "&Choose\tEnter"});
        break;
      case games::RoleKind::Other: {
        bool const isIn = std::find(chosen.begin(), chosen.end(), piece->id) != chosen.end();
        items.push_back({.kind = Kind::Act, .label = isIn ? "Un&choose\tSpace" : "&Choose\tSpace"});
        break;
      }
      case games::RoleKind::ChooseMove:
        for (auto const& move : piece->moves)
          items.push_back({.kind = Kind::Move, .label = escapeAmpersands(move.label), .body = move.body});
        break;
    }
  }
  if (role.kind == games::RoleKind::Other) {
    // The separator is added only when a choice for the piece stands above it; with no selectable
    // piece the menu starts with the role's actions.
    if (!items.empty()) items.push_back({.kind = Kind::Separator});
    for (auto const* action : role.actions)
      items.push_back({.kind = Kind::Press, .label = escapeAmpersands(action->label), .actionId = action->id});
  }
  return items;
}

std::string playersText(int least, int most) {
  if (least == most) return std::to_string(least) + (least == 1 ? " player" : " players");
  return std::to_string(least) + " to " + std::to_string(most) + " players";
}

std::vector<GameChoice> venueChoices(std::vector<sdk::models::GameCatalogEntry> const& games) {
  std::vector<GameChoice> choices;
  for (auto const& entry : games) {
    // An entry without a maximum counts as one seat and is left out.
    if (seats(entry.max_seats) < 2) continue;
    choices.push_back({entry, entry.name + ", " + playersText(seats(entry.min_seats), seats(entry.max_seats))});
  }
  return choices;
}

BotChoice botChoice(sdk::models::GameCatalogEntry const& game) {
  int const least = seats(game.min_seats);
  int const most = seats(game.max_seats);
  BotChoice choice;
  // The user fills one seat, so a game for at least 4 starts at 3 bots, and one that can be played
  // alone starts at none.
  choice.first = least >= 2 ? least - 1 : 0;
  // A catalogue may name any number of seats: offer no more rows than a
  // person can choose among.
  long long const last = std::max<long long>(choice.first, static_cast<long long>(most) - 1);
  // Worked out in long long, since adding the row limit to a count near INT_MAX would overflow an
  // int. For 2 to 6 players, first is 1 and end is 5, which makes five rows.
  long long const end = std::min<long long>(last, static_cast<long long>(choice.first) + kMostBotRows - 1);
  for (long long count = choice.first; count <= end; ++count) {
    if (count == 0) {
      choice.rows.push_back("No bots, just you");
    } else if (count == 1) {
      choice.rows.push_back("1 bot");
    } else {
      choice.rows.push_back(std::to_string(count) + " bots");
    }
  }
  // Three bots are preferred, kept within the rows offered. The result is a row index, not a
  // count: with first 1, three bots is row 2.
  long long const wanted = std::min<long long>(std::max(choice.first, 3), end);
  choice.preselected = static_cast<int>(wanted - choice.first);
  return choice;
}

nlohmann::json venueBody(std::string const& gameKey, games::VenueTable::Place const& place, std::string const& pace) {
  nlohmann::json venue;
  // A hangout id takes precedence; the conversation is used only when that id is empty.
  if (!place.hangoutId.empty()) {
    venue = {{"type", "hangout"}, {"hangout_id", place.hangoutId}};
  } else {
    venue = {{"type", "conversation"}, {"conversation_id", static_cast<std::int64_t>(place.conversationId)}};
  }
  return {{"game_key", gameKey}, {"renderer", 1}, {"venue", venue}, {"pace", pace}};
}

nlohmann::json botBody(std::string const& gameKey, int bots) {
  // Created as an array explicitly, so that no bots is sent as [] and not as null.
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < bots; ++i) list.push_back({{"skill", "steady"}});
  return {{"game_key", gameKey}, {"renderer", 1}, {"venue", {{"type", "solo"}}}, {"bots", list}};
}

std::string creationFailure(Error const& error) {
  if (error.status >= 400 && error.status <= 499) return error.message;
  return "The table could not be opened. Try again.";
}

std::string catalogueRow(sdk::models::GameCatalogEntry const& entry) {
  // The key stands in for a missing name, so the row never begins with a bare comma.
  return (entry.name.empty() ? entry.key : entry.name) + ", " +
         playersText(seats(entry.min_seats), seats(entry.max_seats)) + ". " + entry.summary;
}

std::string myTableRow(games::TableSummary const& table, std::string const& place) {
  // A place "Hangout North" joins the line in lower case at its first letter only: "Chess, hangout
  // North, not started yet".
  std::string line = table.name;
  if (!place.empty()) {
    std::string lowered = place;
    // Only an ASCII letter is lowered here; a letter of several bytes stays
    // as it is rather than being cut in half.
    auto const first = static_cast<unsigned char>(lowered[0]);
    if (first < 0x80 && first >= 'A' && first <= 'Z') lowered[0] = static_cast<char>(first - 'A' + 'a');
    line += ", " + lowered;
  }
  if (table.status == "lobby") line += ", not started yet";
  return line;
}

OptionsState optionsState(games::Snapshot const& snapshot, bool finished, std::string const& me, bool venueLetsEnd) {
  auto const& table = snapshot.table;
  auto const& view = snapshot.view;
  bool const venue = table.venueType == "hangout" || table.venueType == "conversation";
  // The creator's id must not be empty: a signed-out user's id is empty too, and the two would
  // otherwise match.
  bool const manages = (!table.createdById.empty() && table.createdById == me) || table.venueType == "conversation" ||
                       venueLetsEnd;
  // Stepping away is offered only when the view itself lists that action.
  return {.finished = finished,
          .hasStepAway = std::any_of(view.actions.begin(), view.actions.end(),
                                     [](games::Action const& item) { return item.id == "table.away"; }),
          .holdsSeat = holdsSeat(view),
          .lobby = view.status == "lobby",
          .mayManage = venue && manages};
}

bool holdsSeat(games::View const& view) {
  return std::any_of(view.seats.begin(), view.seats.end(), [](games::Seat const& seat) {
    return seat.isYou && seat.state != "left" && seat.state != "removed";
  });
}

std::vector<OptionItem> optionItems(OptionsState const& state, bool knowsGame, bool anyRemovable) {
  // This order is the menu's order. TableOptions::menu() puts one separator before each group, so
  // the seat items and the management items must stay together.
  std::vector<OptionItem> items;
  if (knowsGame) items.push_back(OptionItem::HowToPlay);
  items.push_back(OptionItem::Sounds);
  items.push_back(OptionItem::Volume);
  if (state.hasStepAway) items.push_back(OptionItem::StepAway);
  if (state.holdsSeat && !state.finished) items.push_back(state.lobby ? OptionItem::LeaveSeat : OptionItem::LeaveGame);
  if (state.mayManage && !state.finished) {
    if (anyRemovable) items.push_back(OptionItem::Remove);
    // Ending the table is offered even when nobody can be removed.
    items.push_back(OptionItem::End);
  }
  return items;
}

bool mayRemove(games::Seat const& seat, games::View const& view, std::string const& creatorId) {
  if (seat.isYou || seat.state == "left" || seat.state == "removed") return false;
  // The table's creator can't be removed; a seat without a user id can't match and goes on to the
  // next test.
  if (seat.userId && *seat.userId == creatorId) return false;
  // People can be removed at any stage, bots only in the lobby.
  return !seat.isBot || view.status == "lobby";
}

PromptTurn PromptWatch::next(games::View const& view) {
  PromptTurn turn;
  // Compared with the key of the previous call, so call this once per update: a repeated key is
  // not fresh again.
  turn.fresh = view.prompt.focus && view.prompt.key != lastPromptKey;
  lastPromptKey = view.prompt.key;
  bool const seatedNow = holdsSeat(view);
  // Must come before the fields are overwritten below. A seated user arrives when the status goes
  // from "lobby" to "active"; on the first call, being seated is enough.
  turn.arrived = seatedNow && (!seated || (view.status == "active" && lastStatus != "active"));
  seated = seatedNow;
  lastStatus = view.status;
  return turn;
}

bool SpeechBatch::say(std::string const& text) {
  if (text.empty()) return false;
  pending.push_back(text);
  // Only the first text of a batch returns true, so one timer serves them all; later texts just
  // join the queue.
  if (batching) return false;
  batching = true;
  return true;
}

std::optional<std::string> SpeechBatch::flush(bool inUse) {
  // Cleared even when nothing is pending, as otherwise no later text could start a batch.
  batching = false;
  if (pending.empty()) return std::nullopt;
  std::string joined;
  for (auto const& text : pending) {
    if (!joined.empty()) joined += ' ';
    joined += text;
  }
  pending.clear();
  if (inUse) return joined;
  // The joined batch is kept as one entry, so a burst stays together until comeBack().
  missed.push_back(std::move(joined));
  return std::nullopt;
}

std::vector<std::string> SpeechBatch::comeBack() {
  if (missed.empty()) return {};
  auto lines = games::missedLines(missed);
  missed.clear();
  std::erase_if(lines, [](std::string const& line) { return line.empty(); });
  return lines;
}

}  // namespace talvoro::ui
