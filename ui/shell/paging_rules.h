// The paging every offset-paged list of rows shares: which rows a new page
// adds, and when reaching the last row asks for the next page.
#pragma once

#include <algorithm>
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

// The paging position of a list whose listed rows the user can remove: the
// server's count of rows and where the next page starts.
struct PageCursor {
  std::int64_t total = 0;
  std::int64_t nextOffset = 0;
};
// After `removed` listed rows went away on the server: the rows behind them
// moved up by as many, so the next page starts that much earlier. Neither
// number goes below 0.
inline PageCursor afterRemoval(PageCursor cursor, std::size_t removed = 1) {
  auto const gone = static_cast<std::int64_t>(removed);
  return {std::max<std::int64_t>(cursor.total - gone, 0), std::max<std::int64_t>(cursor.nextOffset - gone, 0)};
}

}  // namespace talvoro::ui
