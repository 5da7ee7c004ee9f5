// The rows of a list declared in one shape: the count, the checks against a
// row that is gone and the toolkit's text live here. A list says only what
// one record's id and line are, and its cells when it has several columns;
// a row past the end reads as nothing.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/sequence_checker.h"
#include "kit/utf8.h"
#include "kit/virtual_list.h"

namespace kit {

// Where a list's records are: a sequence with size() and operator[]. The
// list's own records by default (a vector, a deque), a std::span over a fixed
// table, RowsIn for records another object owns, RowsThrough for records
// read through that object's accessor. The control reads the rows on the GUI
// thread, where they change too.
template <typename Row, typename Store>
class RowsBase : public ListSource {
 public:
  std::size_t rowCount() const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return items.size();
  }
  std::string rowId(std::size_t row) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? key(stored(row)) : std::string();
  }
  wxString rowText(std::size_t row) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? fromUtf8(text(items[stored(row)])) : wxString();
  }
  wxString cellText(std::size_t row, std::size_t column) const final {
    TALVORO_CHECK_SEQUENCE(sequence);
    return row < items.size() ? fromUtf8(cell(items[stored(row)], column)) : wxString();
  }

  Store items;

 protected:
  // The place in `items` of the record list row `row` shows (row is below
  // rowCount()): the same place unless the list shows its records in another
  // order.
  virtual std::size_t stored(std::size_t row) const { return row; }
  // The id of the record at `place` in `items`.
  virtual std::string key(std::size_t place) const = 0;
  virtual std::string text(Row const& row) const = 0;
  // A list of one column shows the line in it.
  virtual std::string cell(Row const& row, std::size_t column) const {
    return column == 0 ? text(row) : std::string();
  }

 private:
  TALVORO_SEQUENCE_CHECKER(sequence);
};

// Records with a key of their own, which keeps the selection on the same
// record when rows come and go.
template <typename Row, typename Store = std::vector<Row>>
class ListRows : public RowsBase<Row, Store> {
 protected:
  std::string key(std::size_t place) const final { return id(this->items[place]); }
  virtual std::string id(Row const& row) const = 0;
};

// Records without a key (a fixed table, a list rebuilt whole): a row's id
// is its place.
template <typename Row, typename Store = std::vector<Row>>
class PlacedRows : public RowsBase<Row, Store> {
 protected:
  std::string key(std::size_t place) const final { return std::to_string(place); }
};

// Records another object owns, read where they are: the list sees them
// change without copying them. None until `of` is set.
template <typename Container>
struct RowsIn {
  Container const* of = nullptr;  // not owned

  std::size_t size() const { return of != nullptr ? of->size() : 0; }
  decltype(auto) operator[](std::size_t place) const { return (*of)[place]; }
};

// Records another object makes on request, one place at a time. None until
// both are set.
template <typename Row>
struct RowsThrough {
  std::function<std::size_t()> count;
  std::function<Row(std::size_t place)> at;

  std::size_t size() const { return count && at ? count() : 0; }
  Row operator[](std::size_t place) const { return at(place); }
};

}  // namespace kit
