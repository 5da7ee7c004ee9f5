// The game screens' decisions, without windows: the rows their lists show,
// the start flows' choices and request bodies, what a failure says, and the
// speech queue that gathers a burst of texts into one announcement.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sdk/models/GameCatalogEntry.h"

#include "base/result.h"
#include "format/text.h"
#include "games/pieces.h"
#include "games/records.h"
#include "games/venue_table.h"

namespace talvoro::ui {

using format::escapeAmpersands;

struct Row {
  std::string id;
  std::string text;
  friend bool operator==(Row const&, Row const&) = default;
};

// ---- The table screen's lists ----

std::vector<Row> seatRows(games::View const& view);
std::vector<Row> infoRows(games::View const& view);
// One row per piece; the suffixes only where the zone has a role; a zone
// without pieces reads "Nothing here" with an empty id.
std::vector<Row> zoneRows(games::Zone const& zone, games::ZoneRole const* role, std::vector<std::string> const& chosen);
// The chosen pieces kept for a zone: none without a selection role, and
// only ids of selectable pieces still in the zone, in their order.
std::vector<std::string> keptChoices(games::Zone const& zone, games::ZoneRole const* role,
                                     std::vector<std::string> const& chosen);

// ---- Where the user acts ----

// Where the focus goes when the table asks something of the user: a zone's
// list at a row, or a button of the action bar.
struct ActingPlace {
  enum class Kind { Zone, Bar };
  Kind kind = Kind::Zone;
  std::string id;       // the zone's or the action's id
  std::size_t row = 0;  // the row of the zone's list
  friend bool operator==(ActingPlace const&, ActingPlace const&) = default;
};
// The first zone with a role that holds a selectable piece: at the row
// already selected there (`selected`, zone id to row) when that piece is
// selectable, else at its first selectable piece. Without one, the bar's
// leading action, else its first action that is not table-wide. None when
// the table asks nothing the user can do there.
std::optional<ActingPlace> actingPlace(games::View const& view, std::map<std::string, std::size_t> const& selected);
// The user's own piece when the table asks nothing of them yet, as when
// they have just taken a seat or the game has just begun on another's turn:
// the first piece of the user's seat, in the first zone that holds one (the
// row already selected there when it is the user's too). None when no piece
// says it is theirs.
std::optional<ActingPlace> ownPlace(games::View const& view, std::map<std::string, std::size_t> const& selected);
// What one update of the table means for where the user's focus goes.
struct PromptTurn {
  bool fresh = false;    // a prompt that asks for the focus, new since the last update
  bool arrived = false;  // the user has just sat down, or the game has just begun around them
  friend bool operator==(PromptTurn const&, PromptTurn const&) = default;
};
// Follows the table from update to update.
class PromptWatch {
 public:
  PromptTurn next(games::View const& view);

 private:
  std::string lastPromptKey;
  bool seated = false;     // the user held a seat at the last update
  std::string lastStatus;  // the table's status at the last update
};
// What acting on a piece that is not selectable says: "Unavailable", whose
// piece it is when it belongs to other players, and the prompt, which says
// what the user may do instead (or whom the table waits for).
std::string unavailableText(games::View const& view, games::Piece const& piece);
// What acting on a piece of a zone with a role says instead of acting: the
// unavailable text when the piece is not selectable, or when the role moves
// pieces and this one has no move to make; none when it can be acted on.
std::optional<std::string> pieceRefusal(games::View const& view, games::ZoneRole const& role,
                                        games::Piece const& piece);

// ---- A piece's menu ----

struct PieceItem {
  enum class Kind {
    Act,        // acts on the piece as Enter or Space does
    Move,       // sends `body`
    Press,      // presses the role's action `actionId`
    Separator,
  };
  Kind kind = Kind::Act;
  std::string label;  // as the menu shows it: a server's text has its ampersands doubled
  nlohmann::json body;
  std::string actionId;
};
// The context menu of a zone with a role at its selected piece (none: no
// piece is selected): choosing or moving the piece when it is selectable,
// and for a selection the role's actions. Empty: the piece is unavailable.
std::vector<PieceItem> pieceMenu(games::ZoneRole const& role, games::Piece const* piece,
                                 std::vector<std::string> const& chosen);

// ---- The start flows ----

// "1 player", "4 players", "2 to 4 players".
std::string playersText(int least, int most);

struct GameChoice {
  sdk::models::GameCatalogEntry entry;
  std::string row;
};
// The catalogue's games for two or more players, in the server's order.
std::vector<GameChoice> venueChoices(std::vector<sdk::models::GameCatalogEntry> const& games);

struct BotChoice {
  int first = 0;                  // bots of row 0
  std::vector<std::string> rows;  // one per count, rising
  int preselected = 0;
};
inline constexpr int kMostBotRows = 64;
BotChoice botChoice(sdk::models::GameCatalogEntry const& game);

nlohmann::json venueBody(std::string const& gameKey, games::VenueTable::Place const& place, std::string const& pace);
nlohmann::json botBody(std::string const& gameKey, int bots);
// What a failed table creation says: the server's own words for a client
// error, a fixed sentence for everything else.
std::string creationFailure(Error const& error);

// ---- The games list ----

std::string catalogueRow(sdk::models::GameCatalogEntry const& entry);
std::string myTableRow(games::TableSummary const& table, std::string const& place);

// ---- The options menu ----

struct OptionsState {
  bool finished = false;
  bool hasStepAway = false;
  bool holdsSeat = false;
  bool lobby = false;
  bool mayManage = false;
};
enum class OptionItem { HowToPlay, Sounds, Volume, StepAway, LeaveSeat, LeaveGame, Remove, End };
// The menu's state at the table as it stands: `me` is the user's id (empty
// while signed out), `venueLetsEnd` whether the hangout the table is in lets
// the user end it. Only a table at a hangout or a conversation is managed
// from the menu: by its creator, by anyone in a conversation, and at a
// hangout by whom the hangout lets end it.
OptionsState optionsState(games::Snapshot const& snapshot, bool finished, std::string const& me, bool venueLetsEnd);
std::vector<OptionItem> optionItems(OptionsState const& state, bool knowsGame, bool anyRemovable);
// Whether the user holds a seat they have neither left nor been removed from.
bool holdsSeat(games::View const& view);
bool mayRemove(games::Seat const& seat, games::View const& view, std::string const& creatorId);

// ---- Speech ----

// Texts queued within the batch window become one announcement; a batch
// flushed while the screen is not in use waits for it to come back.
class SpeechBatch {
 public:
  // True when this text starts a batch: the caller starts its one-shot timer.
  bool say(std::string const& text);
  // The timer fired: the text to announce now, or none (nothing pending, or
  // kept for later because the screen is not in use).
  std::optional<std::string> flush(bool inUse);
  // The screen came into use: the lines kept meanwhile, once.
  std::vector<std::string> comeBack();
  bool waiting() const { return batching; }

  static constexpr std::chrono::milliseconds kWindow{300};

 private:
  std::vector<std::string> pending;
  std::vector<std::string> missed;
  bool batching = false;
};

}  // namespace talvoro::ui
