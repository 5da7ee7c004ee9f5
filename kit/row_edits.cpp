#include "kit/row_edits.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace kit {
namespace {

// Each row of `after` paired with the row of `before` holding the same id,
// the n-th occurrence of an id with its n-th occurrence.
std::vector<std::pair<std::size_t, std::size_t>> pairedRows(std::vector<std::string> const& before,
                                                         std::vector<std::string> const& after) {
  std::map<std::string_view, std::vector<std::size_t>> where;
  for (std::size_t row = 0; row < before.size(); ++row) where[before[row]].push_back(row);
  std::map<std::string_view, std::size_t> used;
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t row = 0; row < after.size(); ++row) {
    auto const found = where.find(after[row]);
    if (found == where.end()) continue;
    std::size_t& next = used[after[row]];
    if (next < found->second.size()) pairs.emplace_back(found->second[next++], row);
  }
  return pairs;
}

// The longest subsequence of `pairs` (ordered by their second) whose firsts
// rise too, by patience sorting.
std::vector<std::pair<std::size_t, std::size_t>> longestRisingRun(
    std::vector<std::pair<std::size_t, std::size_t>> const& pairs) {
  std::vector<std::size_t> tails;  // index into pairs of the last of each run length
  std::vector<std::size_t> previous(pairs.size(), pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    auto const at = std::lower_bound(tails.begin(), tails.end(), pairs[i].first,
                                     [&](std::size_t tail, std::size_t value) { return pairs[tail].first < value; });
    if (at != tails.begin()) previous[i] = *(at - 1);
    if (at == tails.end()) {
      tails.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<std::pair<std::size_t, std::size_t>> run;
  for (std::size_t i = tails.empty() ? pairs.size() : tails.back(); i < pairs.size(); i = previous[i]) {
    run.push_back(pairs[i]);
  }
  std::reverse(run.begin(), run.end());
  return run;
}

}  // namespace

RowEdits rowEdits(std::vector<std::string> const& before, std::vector<std::string> const& after,
                  std::optional<std::size_t> focused) {
  auto pairs = pairedRows(before, after);
  if (focused) {
    auto const held = std::find_if(pairs.begin(), pairs.end(), [&](auto const& p) { return p.first == *focused; });
    if (held != pairs.end()) {
      // Only rows on the same side of the focused row before and after can
      // stay beside it; any rising run of those goes through it.
      auto const [from, to] = *held;
      std::erase_if(pairs, [&](auto const& p) { return (p.first < from) != (p.second < to); });
    }
  }
  RowEdits edits;
  edits.kept = longestRisingRun(pairs);
  std::vector<bool> stays(before.size(), false);
  std::vector<bool> stayed(after.size(), false);
  for (auto const& [from, to] : edits.kept) {
    stays[from] = true;
    stayed[to] = true;
  }
  for (std::size_t row = before.size(); row-- > 0;) {
    if (!stays[row]) edits.removed.push_back(row);
  }
  for (std::size_t row = 0; row < after.size(); ++row) {
    if (!stayed[row]) edits.inserted.push_back(row);
  }
  return edits;
}

}  // namespace kit
