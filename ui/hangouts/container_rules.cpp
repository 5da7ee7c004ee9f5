/*
 * Turns what is known about the hangout's table into small step values that the caller carries
 * out. The functions keep no state: the shown, started and last told ids come in as arguments, so
 * the caller must store them between calls.
 */
#include "ui/hangouts/container_rules.h"

namespace talvoro::ui {

namespace {

bool isOpenTable(std::string const& status) { return status == "lobby" || status == "active"; }

}  // namespace

TableStep tableStep(std::optional<games::TableSummary> const& table, std::string const& shownId,
                    std::string const& startedId, std::string const& me, bool first) {
  TableStep step;
  // A cancelled table counts as none, and there is a tab to remove only if one is shown.
  if (!table || table->status == "cancelled") {
    step.remove = !shownId.empty();
    return step;
  }
  // A new status of the table already shown needs nothing.
  if (table->publicId == shownId) return step;
  step.remove = !shownId.empty();
  step.add = true;
  // The user's own new table is opened in silence. The test for an empty id keeps "nothing
  // started" from matching.
  if (!startedId.empty() && startedId == table->publicId) {
    step.open = true;
    return step;
  }
  if (isOpenTable(table->status) && table->createdById != me) {
    step.say = first ? "This hangout has a " + table->name + " table. It's on the Table tab."
                     : table->createdByName + " opened a " + table->name + " table. It's on the Table tab.";
  }
  return step;
}

WaitingStep waitingStep(bool waiting, std::string const& promptKey, std::string const& lastKey, bool active,
                        bool showingTable, std::optional<std::string> const& tableName) {
  WaitingStep step;
  if (!waiting || promptKey == lastKey) return step;
  // The key is remembered even when nothing is said, so a prompt that came while the table was
  // showing is not told later.
  step.remember = true;
  if (active && !showingTable) step.say = tableName ? *tableName + " is waiting for you." : "The game is waiting for you.";
  return step;
}

std::string tableTabLabel(bool waiting, bool showingTable) {
  return waiting && !showingTable ? "Table, waiting for you" : "Table";
}

TableStartStep startStep(bool canEnd, std::optional<games::TableSummary> const& table) {
  // The right to start is tested first, so others are refused even when a table exists.
  if (!canEnd) return {TableStartStep::Kind::refuse, "Only the hangout's owner or an admin can start a game."};
  if (table && isOpenTable(table->status))
    return {TableStartStep::Kind::showExisting, "This hangout already has a " + table->name + " table."};
  return {TableStartStep::Kind::start, {}};
}

}  // namespace talvoro::ui
