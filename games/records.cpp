/*
 * Converts the service's wire records into the games' own. viewOf is the centre: snapshotOf and
 * publicationOf both pass their view through it, and its helpers for seats, zones, pieces and
 * actions add whatever they leave out to the one ViewCut inside the view. Absent optional fields
 * become plain defaults, and unknown tone or surface words become None. layoutOf serves both
 * snapshots and layouts read from JSON, while rulesText only joins the rules into one text.
 */
#include "games/records.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "base/utf8.h"

namespace talvoro::games {

// The conversions take the records by value and move their texts out: an
// answer is read once and then only the games' own records are kept.

namespace {

// A number the host chose, held in 32 bits at its nearest end.
std::int32_t narrow(std::int64_t value) {
  using Limits = std::numeric_limits<std::int32_t>;
  // 3000000000 becomes 2147483647; a plain cast would wrap it to a negative number.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

// A text a piece shows, cut to kMaxPieceText bytes at the start of a
// character; a cut is counted.
std::string pieceText(std::string&& whole, ViewCut& cut) {
  // The limit counts bytes, not characters. A text of exactly kMaxPieceText bytes stays whole and
  // is not counted.
  if (whole.size() <= kMaxPieceText) return std::move(whole);
  ++cut.texts;
  return std::string(utf8Prefix(whole, kMaxPieceText));
}

// The items of a bounded list, converted; the ones its reader left out are
// counted into `left`.
template <typename T, std::size_t N, typename Convert>
auto converted(sdk::BoundedList<T, N>& list, std::size_t& left, Convert convert) {
  // Added, not assigned: several lists share one counter, as info, actions and moves share
  // cut.items.
  left += list.left;
  std::vector<decltype(convert(list.items.front()))> out;
  out.reserve(list.items.size());
  // Each item is handed over as a modifiable reference, so the converter may move its texts out;
  // the wire list is spent afterwards.
  for (auto& item : list.items) out.push_back(convert(item));
  return out;
}

// The moves that carry an action object to send back; the others are no moves.
std::vector<Move> movesOf(std::optional<sdk::BoundedList<wire::GamePieceMove, kMaxListItems>>& moves, ViewCut& cut) {
  std::vector<Move> out;
  if (!moves) return out;
  // Counts only what the list itself left out; a move dropped below for want of an object body is
  // not counted.
  cut.items += moves->left;
  for (auto& move : moves->items)
    if (move.body.is_object()) out.push_back(Move{pieceText(std::move(move.label), cut), std::move(move.body)});
  return out;
}

// Takes a reference because viewOf passes it straight to `converted`. A seat without a user keeps
// the default userId.
Seat seatOf(wire::GameSeatView& wire) {
  Seat seat;
  seat.seat = narrow(wire.seat);
  seat.name = std::move(wire.name);
  if (wire.user) seat.userId = std::move(wire.user->id);
  seat.isTurn = wire.is_turn;
  seat.isYou = wire.is_you;
  seat.isBot = wire.is_bot;
  seat.state = std::move(wire.state);
  seat.label = std::move(wire.label);
  return seat;
}

Piece pieceOf(wire::GamePiece& wire, ViewCut& cut) {
  Piece piece;
  piece.id = std::move(wire.id);
  piece.kind = std::move(wire.kind);
  piece.label = pieceText(std::move(wire.label), cut);
  if (wire.face) piece.face = pieceText(std::move(*wire.face), cut);
  // Only strings and numbers are taken over, the kinds playingCard and dieFace read. With anything
  // else, such as an object, the piece keeps its default value.
  if (wire.value.is_string()) {
    piece.value = pieceText(std::move(wire.value.get_ref<std::string&>()), cut);
  } else if (wire.value.is_number()) {
    piece.value = wire.value;
  }
  // A piece that says nothing about its side counts as face up, whereas the two flags below
  // default to false.
  piece.faceUp = wire.face_up.value_or(true);
  piece.selectable = wire.selectable.value_or(false);
  piece.selected = wire.selected.value_or(false);
  // Moving the optional first lets value_or move the text out instead of copying it.
  piece.reveal = std::move(wire.reveal).value_or("");
  piece.moves = movesOf(wire.moves, cut);
  piece.token = std::move(wire.token).value_or("");
  // Seats marked on a piece that the list left out go into the same counter as the view's own
  // seats.
  if (wire.seats) piece.seats = converted(*wire.seats, cut.seats, [](std::int64_t seat) { return narrow(seat); });
  if (wire.at) piece.at = Point{wire.at->x, wire.at->y};
  piece.to = std::move(wire.to).value_or("");
  return piece;
}

// `room`: how many more pieces the view may hold; the pieces past it are cut.
Zone zoneOf(wire::GameZone& wire, std::size_t& room, ViewCut& cut) {
  Zone zone{std::move(wire.id), std::move(wire.label), std::move(wire.layout), {}};
  auto& pieces = wire.pieces.items;
  // With room for 5 and a zone of 8 pieces, 5 are kept, 3 are counted as cut and the room falls to
  // 0. Later zones then still appear, but without pieces.
  std::size_t const kept = std::min(pieces.size(), room);
  cut.pieces += wire.pieces.left + (pieces.size() - kept);
  zone.pieces.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) zone.pieces.push_back(pieceOf(pieces[i], cut));
  // `room` is the caller's variable, so the next zone sees what this one used up.
  room -= kept;
  return zone;
}

Action actionOf(wire::GameActionDescriptor& wire, ViewCut& cut) {
  Action action;
  action.id = std::move(wire.id);
  action.label = std::move(wire.label);
  action.hint = std::move(wire.hint).value_or("");
  action.kind = std::move(wire.kind);
  // Constraints without counts mean exactly one piece, min and max both 1. Without constraints the
  // action keeps its default zone and limits.
  if (auto& constraints = wire.constraints) {
    action.zone = std::move(constraints->zone);
    action.min = narrow(constraints->min.value_or(1));
    action.max = narrow(constraints->max.value_or(1));
  }
  if (wire.params) action.params = Json(*wire.params);
  action.moves = movesOf(wire.moves, cut);
  return action;
}

Countdown countdownOf(wire::GameCountdown& wire, ViewCut& cut) {
  // The announcement times stay in 64 bits; those left out are counted among the items.
  return Countdown{std::move(wire.deadline_at), wire.remaining_ms, std::move(wire.label),
                   converted(wire.announce_at_ms, cut.items, [](std::int64_t at) { return at; })};
}

// An event as a change or a catch-up lists it: wire::GamePublicEvent or
// wire::GameRecentEntry.
template <typename Told>
Event eventFrom(Told& wire) {
  // Empties the texts of the record it is given, so each record can be read only once.
  return Event{std::move(wire.type), std::move(wire.text), std::move(wire.cue).value_or(""),
               std::move(wire.token).value_or("")};
}

// Reads a word of the layout exactly as written, case included. The toneOf for pieces later looks
// up the result by token.
Tone toneOf(std::string const& word) {
  if (word == "good") return Tone::Good;
  if (word == "bad") return Tone::Bad;
  if (word == "special") return Tone::Special;
  if (word == "neutral") return Tone::Neutral;
  return Tone::None;
}

Surface surfaceOf(std::string const& word) {
  if (word == "felt") return Surface::Felt;
  if (word == "board") return Surface::Board;
  if (word == "water") return Surface::Water;
  return Surface::None;
}

}  // namespace

View viewOf(wire::GameTableView wire) {
  View view;
  // A reference into the view being built, so counts made by the helpers below need no copying
  // back.
  auto& cut = view.cut;
  view.status = std::move(wire.status);
  view.phase = std::move(wire.phase);
  view.prompt = Prompt{std::move(wire.prompt.key), std::move(wire.prompt.text), wire.prompt.focus.value_or(false)};
  view.info = converted(wire.info, cut.items, [](wire::GameInfoItem& item) {
    return InfoItem{std::move(item.id), std::move(item.label), std::move(item.value)};
  });
  view.seats = converted(wire.seats, cut.seats, seatOf);
  // One allowance for the whole view, used up in zone order: the first zones get their pieces and
  // the last ones bear the cut.
  std::size_t room = kMaxPiecesPerView;
  view.zones = converted(wire.zones, cut.zones, [&](wire::GameZone& zone) { return zoneOf(zone, room, cut); });
  // Shared by the actions and the aside list, so both follow the same rules and counters.
  auto const readAction = [&](wire::GameActionDescriptor& action) { return actionOf(action, cut); };
  view.actions = converted(wire.actions, cut.items, readAction);
  if (wire.aside) view.aside = converted(*wire.aside, cut.items, readAction);
  if (wire.countdown) view.countdown = countdownOf(*wire.countdown, cut);
  view.attribution = std::move(wire.attribution).value_or("");
  view.gameKey = std::move(wire.game_key);
  view.seq = wire.seq;
  return view;
}

// Takes its own copy because eventFrom moves the texts out.
Event eventOf(wire::GamePublicEvent wire) { return eventFrom(wire); }

template <typename Summary>
TableSummary summaryOf(Summary wire) {
  TableSummary summary;
  summary.publicId = std::move(wire.public_id);
  summary.gameKey = std::move(wire.game_key);
  summary.name = std::move(wire.name);
  summary.status = std::move(wire.status);
  summary.venueType = std::move(wire.venue.type);
  // A venue without a hangout or a conversation gives an empty id and 0.
  summary.hangoutId = std::move(wire.venue.hangout_id).value_or("");
  summary.conversationId = wire.venue.conversation_id.value_or(0);
  summary.pace = std::move(wire.pace);
  summary.createdById = std::move(wire.created_by.id);
  summary.createdByName = std::move(wire.created_by.name);
  return summary;
}

// The template's body is visible only here, so each wire type callers use needs its own line;
// another type would fail to link.
template TableSummary summaryOf(wire::GameTableSummary);
template TableSummary summaryOf(wire::GameMyTable);

template <typename Changed>
Publication publicationOf(Changed changed) {
  // Only `view` is moved out of `changed`, so its events can still be read in the loop below. The
  // publication's seq comes from the change itself, not from the view.
  Publication publication{changed.seq, viewOf(std::move(changed.view)), {}};
  for (auto& event : changed.events) publication.events.push_back(eventFrom(event));
  return publication;
}

template Publication publicationOf(wire::GameActionResponseData);
template Publication publicationOf(wire::GameViewEvent);

Snapshot snapshotOf(wire::GameTableSnapshot wire) {
  Snapshot snapshot;
  snapshot.table = summaryOf(std::move(wire.table));
  snapshot.channel = std::move(wire.channel);
  snapshot.seq = wire.seq;
  snapshot.view = viewOf(std::move(wire.view));
  for (auto& entry : wire.recent) snapshot.recent.push_back(Recent{entry.seq, eventFrom(entry)});
  // Without a seat of the user's own, mySeat keeps its default.
  if (wire.my_seat) snapshot.mySeat = narrow(wire.my_seat->seat);
  // Sounds equal to a default GameSounds count as none sent, and the snapshot keeps its default
  // there.
  if (!(wire.sounds == wire::GameSounds{})) snapshot.sounds = wire.sounds;
  snapshot.layout = layoutOf(std::move(wire.layout));
  return snapshot;
}

Layout layoutOf(wire::GameLayout wire) {
  Layout layout;
  layout.surface = surfaceOf(wire.surface);
  layout.zones = std::move(wire.zones);
  // An unknown word is stored as None, which a later lookup cannot tell from a token that is not
  // listed.
  if (wire.tones)
    for (auto const& [token, word] : *wire.tones) layout.tones[token] = toneOf(word);
  return layout;
}

// Goes through the wire type, so JSON layouts get the same surface and tone words as those in a
// snapshot.
Layout parseLayout(Json const& json) { return layoutOf(json.get<wire::GameLayout>()); }

std::string rulesText(wire::GameRules const& rules) {
  std::string out = rules.summary;
  for (auto const& section : rules.sections) {
    // The blank line goes between parts only; with an empty summary the text starts directly with
    // the first title.
    if (!out.empty()) out += "\n\n";
    out += section.title;
    for (auto const& block : section.body) {
      // Every block starts on a new line: summary "Race home." and a section "Goal" with the list
      // item "Roll" give "Race home.\n\nGoal\n- Roll". A list without items adds nothing, while
      // any other block without text leaves an empty line.
      if (block.kind == "list") {
        for (auto const& item : block.items.value_or(std::vector<std::string>{})) out.append("\n- ").append(item);
      } else {
        out.append("\n").append(block.text.value_or(""));
      }
    }
  }
  return out;
}

}  // namespace talvoro::games
