// The paging every offset-paged list of rows shares: which rows a new page
// adds, and when reaching the last row asks for the next page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace talvoro::ui {

// Appends, in order, every item whose id is neither listed already nor
// repeated earlier in the same batch; returns how many were added.
template <typename T, typename IdOf>
std::size_t appendUnlisted(std::vector<T>& rows, std::vector<T> items, IdOf idOf) {
  std::unordered_set<std::string> listed;
  listed.reserve(rows.size() + items.size());
  for (T const& row : rows) listed.insert(idOf(row));
  std::size_t added = 0;
  for (T& item : items) {
    if (!listed.insert(idOf(item)).second) continue;
    rows.push_back(std::move(item));
    ++added;
  }
  return added;
}

// The selection reached row `row` of `rows`: the next page is wanted when
// that is the last row, the server has rows past `nextOffset` and no page is
// on its way. `nextOffset` counts the rows the server sent, not the rows
// listed, so pages of repeats still move on and the end is still found.
inline bool wantsNextPage(std::size_t row, std::size_t rows, std::int64_t nextOffset, std::int64_t total,
                          bool loading) {
  return row + 1 >= rows && nextOffset < total && !loading;
}

}  // namespace talvoro::ui
