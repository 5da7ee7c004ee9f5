#include "games/records.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "base/utf8.h"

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

// A text a piece shows, cut to kMaxPieceText bytes at the start of a
// character; a cut is counted.
std::string pieceText(std::string const& whole, ViewCut& cut) {
  if (whole.size() <= kMaxPieceText) return whole;
  ++cut.texts;
  return std::string(utf8Prefix(whole, kMaxPieceText));
}

std::string pieceText(Json const& object, char const* key, ViewCut& cut) {
  auto const* value = member(object, key);
  return value && value->is_string() ? pieceText(value->get_ref<std::string const&>(), cut) : std::string();
}

// The items of the member's array that `keep` accepts, read by `read`, at
// most `limit` of them; the accepted ones beyond are counted into `left`.
template <typename T, typename Keep, typename Read>
std::vector<T> boundedList(Json const& object, char const* key, std::size_t limit, std::size_t& left, Keep keep,
                           Read read) {
  std::vector<T> items;
  auto const& list = array(object, key);
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (!keep(*it)) continue;
    if (items.size() == limit) {
      left += static_cast<std::size_t>(std::count_if(it, list.end(), keep));
      break;
    }
    items.push_back(read(*it));
  }
  return items;
}

bool isObject(Json const& item) { return item.is_object(); }

std::vector<Move> movesOf(Json const& object, ViewCut& cut) {
  auto const withBody = [](Json const& item) {
    auto const* body = member(item, "body");
    return body && body->is_object();
  };
  return boundedList<Move>(object, "moves", kMaxListItems, cut.items, withBody, [&](Json const& item) {
    return Move{pieceText(item, "label", cut), *member(item, "body")};
  });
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

Piece pieceOf(Json const& json, ViewCut& cut) {
  Piece piece;
  piece.id = text(json, "id");
  piece.kind = text(json, "kind");
  piece.label = pieceText(json, "label", cut);
  if (auto const* face = member(json, "face"); face && face->is_string())
    piece.face = pieceText(face->get_ref<std::string const&>(), cut);
  if (auto const* value = member(json, "value"); value && value->is_string()) {
    piece.value = pieceText(value->get_ref<std::string const&>(), cut);
  } else if (value && value->is_number()) {
    piece.value = *value;
  }
  piece.faceUp = flag(json, "face_up", true);
  piece.selectable = flag(json, "selectable", false);
  piece.selected = flag(json, "selected", false);
  piece.reveal = text(json, "reveal");
  piece.moves = movesOf(json, cut);
  piece.token = text(json, "token");
  piece.seats = boundedList<std::int32_t>(
      json, "seats", kMaxSeats, cut.seats, [](Json const& item) { return item.is_number_integer(); },
      [](Json const& item) { return saturated<std::int32_t>(item, 0); });
  if (auto const* at = member(json, "at"); at && at->is_object())
    piece.at = Point{number<double>(*at, "x", 0), number<double>(*at, "y", 0)};
  piece.to = text(json, "to");
  return piece;
}

// `room`: how many more pieces the view may hold.
Zone zoneOf(Json const& json, std::size_t& room, ViewCut& cut) {
  Zone zone{text(json, "id"), text(json, "label"), text(json, "layout"), {}};
  zone.pieces = boundedList<Piece>(json, "pieces", std::min(kMaxPiecesPerZone, room), cut.pieces, isObject,
                                   [&](Json const& item) { return pieceOf(item, cut); });
  room -= zone.pieces.size();
  return zone;
}

Action actionOf(Json const& json, ViewCut& cut) {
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
  action.moves = movesOf(json, cut);
  return action;
}

Countdown countdownOf(Json const& json, ViewCut& cut) {
  Countdown countdown;
  countdown.deadlineAt = text(json, "deadline_at");
  countdown.remainingMs = number<std::int64_t>(json, "remaining_ms", 0);
  countdown.label = text(json, "label");
  countdown.announceAtMs = boundedList<std::int64_t>(
      json, "announce_at_ms", kMaxListItems, cut.items, [](Json const& item) { return item.is_number(); },
      [](Json const& item) { return saturated<std::int64_t>(item, 0); });
  return countdown;
}

template <typename T, typename Read>
std::vector<T> objectsOf(Json const& json, char const* key, Read read) {
  std::size_t left = 0;
  return boundedList<T>(json, key, std::numeric_limits<std::size_t>::max(), left, isObject, read);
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
  auto& cut = view.cut;
  view.info = boundedList<InfoItem>(json, "info", kMaxListItems, cut.items, isObject, [](Json const& item) {
    return InfoItem{text(item, "id"), text(item, "label"), text(item, "value")};
  });
  view.seats = boundedList<Seat>(json, "seats", kMaxSeats, cut.seats, isObject, seatOf);
  std::size_t room = kMaxPiecesPerView;
  view.zones = boundedList<Zone>(json, "zones", kMaxZones, cut.zones, isObject,
                                 [&](Json const& item) { return zoneOf(item, room, cut); });
  auto const readAction = [&](Json const& item) { return actionOf(item, cut); };
  view.actions = boundedList<Action>(json, "actions", kMaxListItems, cut.items, isObject, readAction);
  view.aside = boundedList<Action>(json, "aside", kMaxListItems, cut.items, isObject, readAction);
  if (auto const& countdown = objectOr(json, "countdown"); countdown.is_object())
    view.countdown = countdownOf(countdown, cut);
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
          if (item.is_string()) out.append("\n- ").append(item.get<std::string>());
      } else {
        out.append("\n").append(textOf(block, "text"));
      }
    }
  }
  return out;
}

}  // namespace talvoro::games
