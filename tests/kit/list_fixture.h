// A list source over a vector of (id, text) rows for the GUI tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kit/virtual_list.h"

namespace kit::testing {

// Serves rows straight from a public vector, so a test can change them in place. A row past the
// end throws std::out_of_range.
class RowsSource : public ListSource {
 public:
  explicit RowsSource(std::vector<std::pair<std::string, std::string>> initial = {})
      : rows(std::move(initial)) {}
  std::size_t rowCount() const override { return rows.size(); }
  std::string rowId(std::size_t row) const override { return rows.at(row).first; }
  wxString rowText(std::size_t row) const override { return wxString::FromUTF8(rows.at(row).second); }
  wxString cellText(std::size_t row, std::size_t column) const override {
    // Every column after the first shows the row's id.
    return column == 0 ? rowText(row) : wxString(rows.at(row).first);
  }

  // numbered(2) gives ("id0", "Row 0") and ("id1", "Row 1"); zero or less gives no rows.
  static std::vector<std::pair<std::string, std::string>> numbered(int count) {
    std::vector<std::pair<std::string, std::string>> out;
    for (int i = 0; i < count; ++i) out.emplace_back("id" + std::to_string(i), "Row " + std::to_string(i));
    return out;
  }

  std::vector<std::pair<std::string, std::string>> rows;
};

}  // namespace kit::testing
