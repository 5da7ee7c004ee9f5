#include "games/records.h"

#include <cmath>
#include <limits>
#include <type_traits>

namespace talvoro::games {

namespace {

Json const* member(Json const& object, char const* key) {
  if (!object.is_object()) return nullptr;
  auto const it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string text(Json const& object, char const* key) { return textOf(object, key); }

// The member's string, also an empty one; none for any other type.
std::optional<std::string> maybeText(Json const& object, char const* key) {
  auto const* value = member(object, key);
  return value && value->is_string() ? std::optional<std::string>(value->get<std::string>()) : std::nullopt;
}

bool flag(Json const& object, char const* key, bool fallback) {
  auto const* value = member(object, key);
  return value && value->is_boolean() ? value->get<bool>() : fallback;
}

Json const& array(Json const& object, char const* key) {
  static Json const empty = Json::array();
  auto const* value = member(object, key);
  return value && value->is_array() ? *value : empty;
}

Json const& objectOr(Json const& object, char const* key) {
  static Json const none;
  auto const* value = member(object, key);
  return value && value->is_object() ? *value : none;
}

// A copy of the member when it is an object, else null.
Json objectCopy(Json const& object, char const* key) {
  auto const* value = member(object, key);
  return value && value->is_object() ? *value : Json();
}

template <typename T>
T saturated(Json const& value, T fallback) {
  using Limits = std::numeric_limits<T>;
  if (value.is_number_unsigned()) {
    auto const v = value.get<std::uint64_t>();
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(v);
    } else {
      return v > static_cast<std::uint64_t>(Limits::max()) ? Limits::max() : static_cast<T>(v);
    }
  }
  if (value.is_number_integer()) {
    auto const v = value.get<std::int64_t>();
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(v);
    } else {
      if (v > static_cast<std::int64_t>(Limits::max())) return Limits::max();
      if (v < static_cast<std::int64_t>(Limits::min())) return Limits::min();
      return static_cast<T>(v);
    }
  }
  if (value.is_number_float()) {
    auto const v = value.get<double>();
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(v);
    } else {
      if (std::isnan(v)) return fallback;
      double const t = std::trunc(v);
      // The bounds as doubles: max() of 64 bits rounds up to 2^63, so
      // anything at or above it saturates.
      if (t >= static_cast<double>(Limits::max())) return Limits::max();
      if (t <= static_cast<double>(Limits::min())) return Limits::min();
      return static_cast<T>(t);
    }
  }
  return fallback;
}

Prompt promptOf(Json const& json) {
  return Prompt{text(json, "key"), text(json, "text"), flag(json, "focus", false)};
}

std::vector<Move> movesOf(Json const& object) {
  std::vector<Move> moves;
  for (auto const& item : array(object, "moves")) {
    auto const* body = member(item, "body");
    if (!body || !body->is_object()) continue;
    moves.push_back(Move{text(item, "label"), *body});
  }
  return moves;
}

Seat seatOf(Json const& json) {
  Seat seat;
  seat.seat = number<std::int32_t>(json, "seat", 0);
  seat.name = text(json, "name");
  if (auto const* user = member(json, "user"); user && user->is_object()) seat.userId = text(*user, "id");
  seat.isTurn = flag(json, "is_turn", false);
  seat.isYou = flag(json, "is_you", false);
  seat.isBot = flag(json, "is_bot", false);
  seat.state = text(json, "state");
  seat.label = text(json, "label");
  return seat;
}

Piece pieceOf(Json const& json) {
  Piece piece;
  piece.id = text(json, "id");
  piece.kind = text(json, "kind");
  piece.label = text(json, "label");
  piece.face = maybeText(json, "face");
  if (auto const* value = member(json, "value"); value && (value->is_string() || value->is_number()))
    piece.value = *value;
  piece.faceUp = flag(json, "face_up", true);
  piece.selectable = flag(json, "selectable", false);
  piece.selected = flag(json, "selected", false);
  piece.reveal = text(json, "reveal");
  piece.moves = movesOf(json);
  piece.token = text(json, "token");
  for (auto const& item : array(json, "seats"))
    if (item.is_number_integer()) piece.seats.push_back(saturated<std::int32_t>(item, 0));
  if (auto const* at = member(json, "at"); at && at->is_object())
    piece.at = Point{number<double>(*at, "x", 0), number<double>(*at, "y", 0)};
  piece.to = text(json, "to");
  return piece;
}

Zone zoneOf(Json const& json) {
  Zone zone{text(json, "id"), text(json, "label"), text(json, "layout"), {}};
  for (auto const& item : array(json, "pieces"))
    if (item.is_object()) zone.pieces.push_back(pieceOf(item));
  return zone;
}

Action actionOf(Json const& json) {
  Action action;
  action.id = text(json, "id");
  action.label = text(json, "label");
  action.hint = text(json, "hint");
  action.kind = text(json, "kind");
  if (auto const& constraints = objectOr(json, "constraints"); constraints.is_object()) {
    action.zone = text(constraints, "zone");
    action.min = number<std::int32_t>(constraints, "min", 1);
    action.max = number<std::int32_t>(constraints, "max", 1);
  }
  action.params = objectCopy(json, "params");
  action.moves = movesOf(json);
  return action;
}

Countdown countdownOf(Json const& json) {
  Countdown countdown;
  countdown.deadlineAt = text(json, "deadline_at");
  countdown.remainingMs = number<std::int64_t>(json, "remaining_ms", 0);
  countdown.label = text(json, "label");
  for (auto const& item : array(json, "announce_at_ms"))
    if (item.is_number()) countdown.announceAtMs.push_back(saturated<std::int64_t>(item, 0));
  return countdown;
}

template <typename T, typename Read>
std::vector<T> objectsOf(Json const& json, char const* key, Read read) {
  std::vector<T> items;
  for (auto const& item : array(json, key))
    if (item.is_object()) items.push_back(read(item));
  return items;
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

template <typename T>
T number(Json const& object, char const* key, T fallback) {
  auto const* value = member(object, key);
  return value ? saturated<T>(*value, fallback) : fallback;
}

template std::int32_t number<std::int32_t>(Json const&, char const*, std::int32_t);
template std::int64_t number<std::int64_t>(Json const&, char const*, std::int64_t);
template double number<double>(Json const&, char const*, double);

Json const& dataOf(Json const& value) {
  auto const* data = member(value, "data");
  return data ? *data : value;
}

std::string textOf(Json const& value, char const* key) {
  auto const* found = member(value, key);
  return found && found->is_string() ? found->get<std::string>() : std::string();
}

View parseView(Json const& json) {
  View view;
  if (!json.is_object()) return view;
  view.status = text(json, "status");
  view.phase = text(json, "phase");
  if (auto const& prompt = objectOr(json, "prompt"); prompt.is_object()) view.prompt = promptOf(prompt);
  view.info = objectsOf<InfoItem>(json, "info", [](Json const& item) {
    return InfoItem{text(item, "id"), text(item, "label"), text(item, "value")};
  });
  view.seats = objectsOf<Seat>(json, "seats", seatOf);
  view.zones = objectsOf<Zone>(json, "zones", zoneOf);
  view.actions = objectsOf<Action>(json, "actions", actionOf);
  view.aside = objectsOf<Action>(json, "aside", actionOf);
  if (auto const& countdown = objectOr(json, "countdown"); countdown.is_object())
    view.countdown = countdownOf(countdown);
  view.attribution = text(json, "attribution");
  view.gameKey = text(json, "game_key");
  view.seq = number<std::int64_t>(json, "seq", 0);
  return view;
}

Event parseEvent(Json const& json) {
  Event event;
  if (!json.is_object()) return event;
  event.type = text(json, "type");
  event.text = maybeText(json, "text");
  event.cue = text(json, "cue");
  event.token = text(json, "token");
  return event;
}

TableSummary parseTableSummary(Json const& json) {
  TableSummary summary;
  if (!json.is_object()) return summary;
  summary.publicId = text(json, "public_id");
  summary.gameKey = text(json, "game_key");
  summary.name = text(json, "name");
  summary.status = text(json, "status");
  if (auto const& venue = objectOr(json, "venue"); venue.is_object()) {
    summary.venueType = text(venue, "type");
    summary.hangoutId = text(venue, "hangout_id");
    summary.conversationId = number<std::int64_t>(venue, "conversation_id", 0);
  }
  summary.pace = text(json, "pace");
  if (auto const& creator = objectOr(json, "created_by"); creator.is_object()) {
    summary.createdById = text(creator, "id");
    summary.createdByName = text(creator, "name");
  }
  return summary;
}

Snapshot parseSnapshot(Json const& json) {
  Snapshot snapshot;
  if (!json.is_object()) return snapshot;
  if (auto const* table = member(json, "table")) snapshot.table = parseTableSummary(*table);
  snapshot.channel = maybeText(json, "channel");
  snapshot.seq = number<std::int64_t>(json, "seq", 0);
  if (auto const* view = member(json, "view")) snapshot.view = parseView(*view);
  snapshot.recent = objectsOf<Recent>(json, "recent", [](Json const& item) {
    return Recent{number<std::int64_t>(item, "seq", 0), parseEvent(item)};
  });
  if (auto const& mine = objectOr(json, "my_seat"); mine.is_object())
    snapshot.mySeat = number<std::int32_t>(mine, "seat", 0);
  snapshot.sounds = objectCopy(json, "sounds");
  snapshot.layout = objectCopy(json, "layout");
  return snapshot;
}

Publication parsePublication(Json const& json) {
  Publication publication;
  if (!json.is_object()) return publication;
  publication.seq = number<std::int64_t>(json, "seq", 0);
  if (auto const* view = member(json, "view")) publication.view = parseView(*view);
  publication.events = objectsOf<Event>(json, "events", parseEvent);
  return publication;
}

Layout parseLayout(Json const& json) {
  Layout layout;
  if (!json.is_object()) return layout;
  layout.surface = surfaceOf(text(json, "surface"));
  if (auto const& zones = objectOr(json, "zones"); zones.is_object()) layout.zones = zones;
  if (auto const& tones = objectOr(json, "tones"); tones.is_object())
    for (auto const& [token, word] : tones.items())
      if (word.is_string()) layout.tones[token] = toneOf(word.get<std::string>());
  return layout;
}

std::string rulesText(Json const& rules) {
  std::string out = textOf(rules, "summary");
  for (auto const& section : array(rules, "sections")) {
    if (!section.is_object()) continue;
    if (!out.empty()) out += "\n\n";
    out += textOf(section, "title");
    for (auto const& block : array(section, "body")) {
      if (!block.is_object()) continue;
      if (textOf(block, "kind") == "list") {
        for (auto const& item : array(block, "items"))
          if (item.is_string()) out += "\n- " + item.get<std::string>();
      } else {
        out += "\n" + textOf(block, "text");
      }
    }
  }
  return out;
}

}  // namespace talvoro::games
