/*
 * Stateless functions that judge only the values handed in; the view questions stop at the first
 * match and answer false on empty lists.
 */
#include "games/turns.h"

namespace talvoro::games {

Arrival arrivalOf(std::int64_t last, std::int64_t seq) {
  // With 4 held, 4 is Old, 5 is Next and 6 is a Gap.
  if (seq <= last) return Arrival::Old;
  // seq > last here, so the difference neither overflows nor goes below 1.
  return static_cast<std::uint64_t>(seq) - static_cast<std::uint64_t>(last) == 1 ? Arrival::Next : Arrival::Gap;
}

std::vector<std::string> missedLines(std::vector<std::string> const& lines) {
  if (lines.size() < 7) return lines;
  // For seven lines A to G the result is the count 7, then F and G.
  return {"You missed " + std::to_string(lines.size()) + " announcements. The table is up to date.",
          lines[lines.size() - 2], lines.back()};
}

bool isMyTurn(View const& view) {
  for (auto const& seat : view.seats)
    if (seat.isTurn && seat.isYou) return true;
  return false;
}

bool waitsOnYou(View const& view) {
  for (auto const& action : view.actions)
    if (action.id.rfind("table.", 0) != 0) return true;
  return false;
}

}  // namespace talvoro::games
