// The records of a game table as the games code holds them, built from the
// API's game records (sdk/models, read forgiving: a member of another kind
// keeps its default, a list item of another kind is skipped, the lists of a
// view are read to their bounds). The conversion adds the bounds that span a
// whole view or cut a text, and counts everything left out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/models/GameActionResponseData.h"
#include "sdk/models/GameLayout.h"
#include "sdk/models/GameMyTable.h"
#include "sdk/models/GameRules.h"
#include "sdk/models/GameTableSnapshot.h"
#include "sdk/models/GameTableSummary.h"
#include "sdk/models/GameViewEvent.h"

namespace talvoro::games {

using Json = nlohmann::json;
namespace wire = sdk::models;

// What one table view may hold, far above any real game (a deck or two of
// cards, a board of a hundred squares, a few dozen seats). The games host
// chooses every count in its answer; the records read the lists to the
// bounds their schema gives, and the conversion keeps the view's pieces to
// kMaxPiecesPerView, so that no answer decides how much a view holds or how
// long it takes to show.
inline constexpr std::size_t kMaxZones = decltype(wire::GameTableView::zones)::bound;
inline constexpr std::size_t kMaxPiecesPerZone = decltype(wire::GameZone::pieces)::bound;
inline constexpr std::size_t kMaxPiecesPerView = 4096;
inline constexpr std::size_t kMaxSeats = decltype(wire::GameTableView::seats)::bound;  // of the table, and of one piece
// Info items, actions, moves of one piece or action, countdown marks.
inline constexpr std::size_t kMaxListItems = decltype(wire::GameTableView::info)::bound;
static_assert(decltype(wire::GamePiece::seats)::value_type::bound == kMaxSeats);
static_assert(decltype(wire::GameTableView::actions)::bound == kMaxListItems &&
              decltype(wire::GameTableView::aside)::value_type::bound == kMaxListItems &&
              decltype(wire::GamePiece::moves)::value_type::bound == kMaxListItems &&
              decltype(wire::GameActionDescriptor::moves)::value_type::bound == kMaxListItems &&
              decltype(wire::GameCountdown::announce_at_ms)::bound == kMaxListItems);
// Bytes of each text a piece shows (label, face, value, move labels); a
// longer one is cut at the start of a character.
inline constexpr std::size_t kMaxPieceText = 2048;

// How much was left out of a view beyond the bounds above.
struct ViewCut {
  std::size_t zones = 0;
  std::size_t pieces = 0;  // of the zones kept
  std::size_t seats = 0;
  std::size_t items = 0;  // of the other lists
  std::size_t texts = 0;  // piece texts shortened
  bool any() const { return zones + pieces + seats + items + texts > 0; }
};

struct Prompt {
  std::string key;
  std::string text;
  bool focus = false;
};

struct InfoItem {
  std::string id;
  std::string label;
  std::string value;
};

struct Seat {
  std::int32_t seat = 0;
  std::string name;
  std::optional<std::string> userId;  // present exactly when "user" is an object
  bool isTurn = false;
  bool isYou = false;
  bool isBot = false;
  std::string state;
  std::string label;
};

struct Move {
  std::string label;
  Json body;  // what is sent back as the action when the move is picked
};

struct Point {
  double x = 0;
  double y = 0;
};

struct Piece {
  std::string id;
  std::string kind;
  std::string label;
  std::optional<std::string> face;
  Json value;  // a string or a number, else null
  bool faceUp = true;
  bool selectable = false;
  bool selected = false;
  std::string reveal;
  std::vector<Move> moves;
  std::string token;
  std::vector<std::int32_t> seats;
  std::optional<Point> at;
  std::string to;
};

struct Zone {
  std::string id;
  std::string label;
  std::string layout;
  std::vector<Piece> pieces;
};

struct Action {
  std::string id;  // "table." ids are table-wide
  std::string label;
  std::string hint;
  std::string kind;
  std::string zone;
  std::int32_t min = 1;
  std::int32_t max = 1;
  Json params;
  std::vector<Move> moves;
};

struct Countdown {
  std::string deadlineAt;
  std::int64_t remainingMs = 0;
  std::string label;
  std::vector<std::int64_t> announceAtMs;
};

struct View {
  std::string status;
  std::string phase;
  Prompt prompt;
  std::vector<InfoItem> info;
  std::vector<Seat> seats;
  std::vector<Zone> zones;
  std::vector<Action> actions;
  std::vector<Action> aside;
  std::optional<Countdown> countdown;
  std::string attribution;
  std::string gameKey;
  // Sequence numbers are held in 64 bits, like the API's records, so that
  // the one after the last never overflows.
  std::int64_t seq = 0;
  ViewCut cut;  // what was left out
};

struct Event {
  std::string type;
  std::optional<std::string> text;
  std::string cue;
  std::string token;
};

struct Recent {
  std::int64_t seq = 0;
  Event event;
};

struct TableSummary {
  std::string publicId;
  std::string gameKey;
  std::string name;
  std::string status;
  std::string venueType;
  std::string hangoutId;
  std::int64_t conversationId = 0;
  std::string pace;
  std::string createdById;
  std::string createdByName;
};

enum class Surface : std::int32_t { None = 0, Felt = 1, Board = 2, Water = 3 };
enum class Tone : std::int32_t { None = 0, Good = 1, Bad = 2, Special = 3, Neutral = 4 };

struct Layout {
  Surface surface = Surface::None;
  std::map<std::string, wire::GameZoneLayout> zones;  // zone plans keyed by zone id
  std::map<std::string, Tone> tones;                  // keyed by piece token

  bool operator==(Layout const&) const = default;
};

struct Snapshot {
  TableSummary table;
  std::optional<std::string> channel;
  std::int64_t seq = 0;
  View view;
  std::vector<Recent> recent;
  std::optional<std::int32_t> mySeat;
  Json sounds;    // the sounds' object, null when the answer held none
  Layout layout;  // empty when the answer held none
};

struct Publication {
  std::int64_t seq = 0;
  View view;
  std::vector<Event> events;
};

// Each takes its record by value: pass it with std::move to have its texts
// moved rather than copied.
View viewOf(wire::GameTableView view);
Event eventOf(wire::GamePublicEvent event);
// A table as a list shows it: wire::GameTableSummary (a venue's tables) or
// wire::GameMyTable (the user's own).
template <typename Summary>
TableSummary summaryOf(Summary table);
Snapshot snapshotOf(wire::GameTableSnapshot snapshot);
// A change of the table: wire::GameActionResponseData (the answer to an
// action) or wire::GameViewEvent (the table channel's "game.view").
template <typename Changed>
Publication publicationOf(Changed changed);
Layout layoutOf(wire::GameLayout layout);
// A layout's JSON, read by its record.
Layout parseLayout(Json const& json);
// A game's rules (summary, titled sections of text and list blocks) as one text.
std::string rulesText(wire::GameRules const& rules);

}  // namespace talvoro::games
