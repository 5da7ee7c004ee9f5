/*
 * Checks rowEdits by replaying its result: the removals and insertions are applied to the old rows
 * one at a time, and the outcome must equal the new rows. The table also fixes how many rows are
 * kept, and the checks below it the order of the edits and that a focused row still present is
 * kept, not rebuilt.
 */
#include "kit/row_edits.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace kit {
namespace {

using Ids = std::vector<std::string>;

// What a control shows after being told of the edits, one row at a time.
Ids applied(Ids rows, Ids const& after, RowEdits const& edits) {
  // Removed rows are numbered in the old list and come highest first, so an erase never shifts one
  // still to come. Inserted rows are numbered in the new list and come lowest first. For "one
  // moved down", erasing 0 from a b c d gives b c d, and inserting a at 2 gives b c a d.
  for (std::size_t row : edits.removed) rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(row));
  for (std::size_t row : edits.inserted) rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(row), after[row]);
  return rows;
}

struct EditCase {
  char const* what;
  Ids before;
  Ids after;
  std::optional<std::size_t> focused;
  std::size_t kept;  // rows told nothing
};

TEST(RowEditsTest, EditsTurnTheRowsShownIntoTheNewRows) {
  std::vector<EditCase> const cases{
      {"nothing changed", {"a", "b", "c"}, {"a", "b", "c"}, 1, 3},
      {"one joined before the focus", {"a", "b", "c"}, {"n", "a", "b", "c"}, 1, 3},
      {"one left before the focus", {"a", "b", "c"}, {"b", "c"}, 1, 2},
      {"the focused row left", {"a", "b", "c"}, {"a", "c"}, 1, 2},
      {"all left", {"a", "b"}, {}, 0, 0},
      {"first rows", {}, {"a", "b"}, std::nullopt, 0},
      {"reversed", {"a", "b", "c", "d"}, {"d", "c", "b", "a"}, std::nullopt, 1},
      // Keeping a, b and d would keep more rows; the focused c stays instead.
      {"the focused row moved up past two", {"a", "b", "c", "d"}, {"c", "a", "b", "d"}, 2, 2},
      {"one moved down", {"a", "b", "c", "d"}, {"b", "c", "a", "d"}, 3, 3},
      {"an id given twice", {"a", "x", "b", "x"}, {"x", "a", "x"}, 0, 2},
      {"all replaced", {"a", "b"}, {"c", "d", "e"}, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    RowEdits const edits = rowEdits(c.before, c.after, c.focused);
    EXPECT_EQ(applied(c.before, c.after, edits), c.after);
    EXPECT_EQ(edits.kept.size(), c.kept);
    EXPECT_TRUE(std::is_sorted(edits.removed.rbegin(), edits.removed.rend()));
    EXPECT_TRUE(std::is_sorted(edits.inserted.begin(), edits.inserted.end()));
    for (auto const& [from, to] : edits.kept) EXPECT_EQ(c.before[from], c.after[to]);
    // The focused row is matched by position, not by id, as an id can occur twice.
    if (c.focused && std::find(c.after.begin(), c.after.end(), c.before[*c.focused]) != c.after.end()) {
      auto const held = [&](auto const& p) { return p.first == *c.focused; };
      EXPECT_TRUE(std::any_of(edits.kept.begin(), edits.kept.end(), held))
          << "the focused row was removed and inserted again";
    }
    // Equal lists must give no edits at all, and unequal ones at least one.
    EXPECT_EQ(edits.empty(), c.before == c.after);
  }
}

}  // namespace
}  // namespace kit
