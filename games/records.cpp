#include "games/records.h"

#include <algorithm>
#include <limits>

#include "base/utf8.h"

namespace talvoro::games {

namespace {

// A number the host chose, held in 32 bits at its nearest end.
std::int32_t narrow(std::int64_t value) {
  using Limits = std::numeric_limits<std::int32_t>;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, Limits::min(), Limits::max()));
}

// A text a piece shows, cut to kMaxPieceText bytes at the start of a
// character; a cut is counted.
std::string pieceText(std::string const& whole, ViewCut& cut) {
  if (whole.size() <= kMaxPieceText) return whole;
  ++cut.texts;
  return std::string(utf8Prefix(whole, kMaxPieceText));
}

// The items of a bounded list, converted; the ones its reader left out are
// counted into `left`.
template <typename T, std::size_t N, typename Convert>
auto converted(sdk::BoundedList<T, N> const& list, std::size_t& left, Convert convert) {
  left += list.left;
  std::vector<decltype(convert(list.items.front()))> out;
  out.reserve(list.items.size());
  for (auto const& item : list.items) out.push_back(convert(item));
  return out;
}

// The moves that carry an action object to send back; the others are no moves.
std::vector<Move> movesOf(std::optional<sdk::BoundedList<wire::GamePieceMove, kMaxListItems>> const& moves,
                          ViewCut& cut) {
  std::vector<Move> out;
  if (!moves) return out;
  cut.items += moves->left;
  for (auto const& move : moves->items)
    if (move.body.is_object()) out.push_back(Move{pieceText(move.label, cut), move.body});
  return out;
}

Seat seatOf(wire::GameSeatView const& wire) {
  Seat seat;
  seat.seat = narrow(wire.seat);
  seat.name = wire.name;
  if (wire.user) seat.userId = wire.user->id;
  seat.isTurn = wire.is_turn;
  seat.isYou = wire.is_you;
  seat.isBot = wire.is_bot;
  seat.state = wire.state;
  seat.label = wire.label;
  return seat;
}

Piece pieceOf(wire::GamePiece const& wire, ViewCut& cut) {
  Piece piece;
  piece.id = wire.id;
  piece.kind = wire.kind;
  piece.label = pieceText(wire.label, cut);
  if (wire.face) piece.face = pieceText(*wire.face, cut);
  if (wire.value.is_string()) {
    piece.value = pieceText(wire.value.get_ref<std::string const&>(), cut);
  } else if (wire.value.is_number()) {
    piece.value = wire.value;
  }
  piece.faceUp = wire.face_up.value_or(true);
  piece.selectable = wire.selectable.value_or(false);
  piece.selected = wire.selected.value_or(false);
  piece.reveal = wire.reveal.value_or("");
  piece.moves = movesOf(wire.moves, cut);
  piece.token = wire.token.value_or("");
  if (wire.seats) piece.seats = converted(*wire.seats, cut.seats, narrow);
  if (wire.at) piece.at = Point{wire.at->x, wire.at->y};
  piece.to = wire.to.value_or("");
  return piece;
}

// `room`: how many more pieces the view may hold; the pieces past it are cut.
Zone zoneOf(wire::GameZone const& wire, std::size_t& room, ViewCut& cut) {
  Zone zone{wire.id, wire.label, wire.layout, {}};
  auto const& pieces = wire.pieces.items;
  std::size_t const kept = std::min(pieces.size(), room);
  cut.pieces += wire.pieces.left + (pieces.size() - kept);
  zone.pieces.reserve(kept);
  for (std::size_t i = 0; i < kept; ++i) zone.pieces.push_back(pieceOf(pieces[i], cut));
  room -= kept;
  return zone;
}

Action actionOf(wire::GameActionDescriptor const& wire, ViewCut& cut) {
  Action action;
  action.id = wire.id;
  action.label = wire.label;
  action.hint = wire.hint.value_or("");
  action.kind = wire.kind;
  if (auto const& constraints = wire.constraints) {
    action.zone = constraints->zone;
    action.min = narrow(constraints->min.value_or(1));
    action.max = narrow(constraints->max.value_or(1));
  }
  if (wire.params) action.params = Json(*wire.params);
  action.moves = movesOf(wire.moves, cut);
  return action;
}

Countdown countdownOf(wire::GameCountdown const& wire, ViewCut& cut) {
  return Countdown{wire.deadline_at, wire.remaining_ms, wire.label,
                   converted(wire.announce_at_ms, cut.items, [](std::int64_t at) { return at; })};
}

// An event as a change or a catch-up lists it: wire::GamePublicEvent or
// wire::GameRecentEntry.
template <typename Told>
Event eventFrom(Told const& wire) {
  return Event{wire.type, wire.text, wire.cue.value_or(""), wire.token.value_or("")};
}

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

View viewOf(wire::GameTableView const& wire) {
  View view;
  auto& cut = view.cut;
  view.status = wire.status;
  view.phase = wire.phase;
  view.prompt = Prompt{wire.prompt.key, wire.prompt.text, wire.prompt.focus.value_or(false)};
  view.info = converted(wire.info, cut.items, [](wire::GameInfoItem const& item) {
    return InfoItem{item.id, item.label, item.value};
  });
  view.seats = converted(wire.seats, cut.seats, seatOf);
  std::size_t room = kMaxPiecesPerView;
  view.zones = converted(wire.zones, cut.zones, [&](wire::GameZone const& zone) { return zoneOf(zone, room, cut); });
  auto const readAction = [&](wire::GameActionDescriptor const& action) { return actionOf(action, cut); };
  view.actions = converted(wire.actions, cut.items, readAction);
  if (wire.aside) view.aside = converted(*wire.aside, cut.items, readAction);
  if (wire.countdown) view.countdown = countdownOf(*wire.countdown, cut);
  view.attribution = wire.attribution.value_or("");
  view.gameKey = wire.game_key;
  view.seq = wire.seq;
  return view;
}

Event eventOf(wire::GamePublicEvent const& wire) { return eventFrom(wire); }

template <typename Summary>
TableSummary summaryOf(Summary const& wire) {
  TableSummary summary;
  summary.publicId = wire.public_id;
  summary.gameKey = wire.game_key;
  summary.name = wire.name;
  summary.status = wire.status;
  summary.venueType = wire.venue.type;
  summary.hangoutId = wire.venue.hangout_id.value_or("");
  summary.conversationId = wire.venue.conversation_id.value_or(0);
  summary.pace = wire.pace;
  summary.createdById = wire.created_by.id;
  summary.createdByName = wire.created_by.name;
  return summary;
}

template TableSummary summaryOf(wire::GameTableSummary const&);
template TableSummary summaryOf(wire::GameMyTable const&);

template <typename Changed>
Publication publicationOf(Changed const& changed) {
  Publication publication{changed.seq, viewOf(changed.view), {}};
  for (auto const& event : changed.events) publication.events.push_back(eventOf(event));
  return publication;
}

template Publication publicationOf(wire::GameActionResponseData const&);
template Publication publicationOf(wire::GameViewEvent const&);

Snapshot snapshotOf(wire::GameTableSnapshot const& wire) {
  Snapshot snapshot;
  snapshot.table = summaryOf(wire.table);
  snapshot.channel = wire.channel;
  snapshot.seq = wire.seq;
  snapshot.view = viewOf(wire.view);
  for (auto const& entry : wire.recent) snapshot.recent.push_back(Recent{entry.seq, eventFrom(entry)});
  if (wire.my_seat) snapshot.mySeat = narrow(wire.my_seat->seat);
  if (!(wire.sounds == wire::GameSounds{})) snapshot.sounds = wire.sounds;
  snapshot.layout = layoutOf(wire.layout);
  return snapshot;
}

Layout layoutOf(wire::GameLayout const& wire) {
  Layout layout;
  layout.surface = surfaceOf(wire.surface);
  layout.zones = wire.zones;
  if (wire.tones)
    for (auto const& [token, word] : *wire.tones) layout.tones[token] = toneOf(word);
  return layout;
}

Layout parseLayout(Json const& json) { return layoutOf(json.get<wire::GameLayout>()); }

std::string rulesText(wire::GameRules const& rules) {
  std::string out = rules.summary;
  for (auto const& section : rules.sections) {
    if (!out.empty()) out += "\n\n";
    out += section.title;
    for (auto const& block : section.body) {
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
