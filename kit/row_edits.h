// How a list's rows went from one order of ids to another, as the smallest
// set of rows removed and inserted, so that a control can be told of each
// row in place instead of being emptied and filled again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kit {

struct RowEdits {
  // Rows that went, by their index before, highest first: removing them in
  // this order leaves every index still to remove where it was.
  std::vector<std::size_t> removed;
  // Rows that came, by their index after, lowest first: inserting them in
  // this order into what the removals left gives the new order.
  std::vector<std::size_t> inserted;
  // Rows that stayed, as (index before, index after), in order.
  std::vector<std::pair<std::size_t, std::size_t>> kept;

  bool empty() const { return removed.empty() && inserted.empty(); }
};

// The rows of `before` that stay are the longest run of ids found in both
// in the same order; a row that moved past others is removed and inserted.
// `focused`, a row of `before`, stays whenever its id is still there, even
// when keeping it keeps fewer rows in all: it is the row a screen reader is
// on. An id given twice is matched occurrence by occurrence.
RowEdits rowEdits(std::vector<std::string> const& before, std::vector<std::string> const& after,
                  std::optional<std::size_t> focused = std::nullopt);

}  // namespace kit
