#include "brixupdate/src/core/RollbackReason.h"

#include <array>

namespace brixupdate {

namespace {

struct Row {
  RollbackReason reason;
  std::string_view code;
  std::string_view phrase;
};

// One row per reason, in the enumeration's order.
constexpr std::array<Row, 8> kRows{{
    {RollbackReason::inUse, "in-use", "another program was using one of Talvoro's files"},
    {RollbackReason::notWritable, "not-writable", "Talvoro's folder couldn't be changed"},
    {RollbackReason::exited, "exited", "the new version stopped while starting"},
    {RollbackReason::launchFailed, "launch-failed", "the new version couldn't be started"},
    {RollbackReason::interrupted, "interrupted", "it was interrupted"},
    {RollbackReason::io, "io", "a file couldn't be replaced"},
    {RollbackReason::rejected, "rejected", "it failed its checks"},
    {RollbackReason::elevationFailed, "elevation-failed", "the administrator step couldn't finish"},
}};

Row const& rowOf(RollbackReason reason) {
  auto const index = static_cast<std::size_t>(reason);
  return index < kRows.size() ? kRows[index] : kRows[static_cast<std::size_t>(RollbackReason::io)];
}

}  // namespace

std::string_view toString(RollbackReason reason) { return rowOf(reason).code; }

std::optional<RollbackReason> parseRollbackReason(std::string_view code) {
  for (auto const& row : kRows)
    if (row.code == code) return row.reason;
  return std::nullopt;
}

std::string_view phraseFor(RollbackReason reason) { return rowOf(reason).phrase; }

}  // namespace brixupdate
