/*
 * Maps roll-back reasons to their codes and phrases through one constant table, and codes back to
 * reasons by scanning it. Reason to text goes by position, so the order of the rows must match the
 * enumeration's values; a row out of place would give the wrong text.
 */
#include "brixupdate/src/core/RollbackReason.h"

#include <array>

namespace brixupdate {

namespace {

struct Row {
  RollbackReason reason;
  std::string_view code;
  std::string_view phrase;
};

// One row per reason, in the enumeration's order; the phrases finish the
// start-up's sentence after an update was put back.
constexpr std::array<Row, 8> kRows{{
    {RollbackReason::inUse, "in-use", "a file was in use by another program"},
    {RollbackReason::notWritable, "not-writable", "the app's folder can't be changed by this user"},
    {RollbackReason::exited, "exited", "the new version stopped while starting"},
    {RollbackReason::launchFailed, "launch-failed", "the new version couldn't be started"},
    {RollbackReason::interrupted, "interrupted", "it was interrupted"},
    {RollbackReason::io, "io", "a file couldn't be replaced"},
    {RollbackReason::rejected, "rejected", "it failed verification"},
    {RollbackReason::elevationFailed, "elevation-failed", "the administrator helper couldn't finish"},
}};

Row const& rowOf(RollbackReason reason) {
  // A negative value becomes a huge index in this cast, so the one upper bound covers both ends: 8
  // and -1 both get the io row.
  auto const index = static_cast<std::size_t>(reason);
  return index < kRows.size() ? kRows[index] : kRows[static_cast<std::size_t>(RollbackReason::io)];
}

}  // namespace

std::string_view toString(RollbackReason reason) { return rowOf(reason).code; }

// Unlike rowOf there is no fallback to io, so the caller can tell an unknown code from a real one.
std::optional<RollbackReason> parseRollbackReason(std::string_view code) {
  for (auto const& row : kRows)
    if (row.code == code) return row.reason;
  return std::nullopt;
}

std::string_view phraseFor(RollbackReason reason) { return rowOf(reason).phrase; }

}  // namespace brixupdate
