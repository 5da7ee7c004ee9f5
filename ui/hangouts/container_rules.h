// What the in-hangout screen decides about the hangout's game table: whether
// a report of the venue adds, replaces, removes or keeps the Table tab and
// what is said about it, when a waiting prompt is told, the tab's label, and
// whether the user may start a game. No windows here.
#pragma once

#include <optional>
#include <string>

#include "games/records.h"

namespace talvoro::ui {

struct TableStep {
  bool remove = false;  // take the current Table tab away
  bool add = false;     // add a Table tab for the venue's table
  bool open = false;    // the user's own new table: select it and focus it
  std::string say;      // spoken without interrupting; empty: nothing
  friend bool operator==(TableStep const&, TableStep const&) = default;
};

// The venue reported its table (none when it has none). `shownId`: the table
// on the Table tab (empty without one); `startedId`: the table the user has
// just made here; `me`: the signed-in user; `first`: no report was handled
// before this one.
TableStep tableStep(std::optional<games::TableSummary> const& table, std::string const& shownId,
                    std::string const& startedId, std::string const& me, bool first);

struct WaitingStep {
  bool remember = false;  // the prompt key becomes the last one told
  std::string say;        // spoken without interrupting; empty: nothing
  friend bool operator==(WaitingStep const&, WaitingStep const&) = default;
};

// The table reported whether it waits on the user with this prompt key.
// `active`: the program's window is the active one; `showingTable`: the
// Table tab is the one shown; `tableName`: the venue's table's name, none
// when the venue knows no table.
WaitingStep waitingStep(bool waiting, std::string const& promptKey, std::string const& lastKey, bool active,
                        bool showingTable, std::optional<std::string> const& tableName);

// "Table", or "Table, waiting for you" while the game waits on the user and
// the tab is not the one shown.
std::string tableTabLabel(bool waiting, bool showingTable);

inline constexpr char kNoTableHint[] =
    "This hangout has no game table. Its owner or an admin can start one: Hangout, Start a game.";

struct TableStartStep {
  enum class Kind { refuse, showExisting, start };
  Kind kind = Kind::start;
  std::string say;
  friend bool operator==(TableStartStep const&, TableStartStep const&) = default;
};

// Whether "Start a game" may go on: only an owner or an admin, and only when
// no table is open here yet.
TableStartStep startStep(bool canEnd, std::optional<games::TableSummary> const& table);

}  // namespace talvoro::ui
