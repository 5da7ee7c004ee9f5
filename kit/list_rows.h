// The rows of a list that holds its own records: the count, the checks
// against a row that is gone and the toolkit's text. A list says only what
// one record's id and line are, and its cells when it has several columns.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/sequence_checker.h"
#include "kit/utf8.h"
#include "kit/virtual_list.h"

namespace kit {

// `Store`: a sequence of `Row` with size() and operator[]. The control
// reads the rows on the GUI thread, where they change too.
template <typename Row, typename Store = std::vector<Row>>
class ListRows : public ListSource {
 public:
  std::size_t rowCount() const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return items.size();
  }
  std::string rowId(std::size_t row) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? id(items[row]) : std::string();
  }
  wxString rowText(std::size_t row) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? fromUtf8(text(items[row])) : wxString();
  }
  wxString cellText(std::size_t row, std::size_t column) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? fromUtf8(cell(items[row], column)) : wxString();
  }

  Store items;

 protected:
  virtual std::string id(Row const& row) const = 0;
  virtual std::string text(Row const& row) const = 0;
  // A list of one column shows the line in it.
  virtual std::string cell(Row const& row, std::size_t column) const {
    return column == 0 ? text(row) : std::string();
  }

 private:
  TALVORO_SEQUENCE_CHECKER(sequence);
};

}  // namespace kit
