// The rows of a list whose every row shows a face: the rows themselves and
// what each list would otherwise repeat, the count, the checks against a row
// that is gone, the toolkit's text and the row's picture. A list says only
// what one row's id, line, cells and face are; a list of people, only its
// line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/utf8.h"
#include "kit/virtual_list.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"

namespace talvoro::ui {

template <typename Row>
class FaceRows : public kit::ListSource {
 public:
  std::size_t rowCount() const final { return items.size(); }
  std::string rowId(std::size_t row) const final { return row < items.size() ? id(items[row]) : std::string(); }
  wxString rowText(std::size_t row) const final {
    return row < items.size() ? kit::fromUtf8(text(items[row])) : wxString();
  }
  wxString cellText(std::size_t row, std::size_t column) const final {
    return row < items.size() ? kit::fromUtf8(cell(items[row], column)) : wxString();
  }
  kit::ListImages* images() const final { return avatars; }
  int rowImage(std::size_t row) const final {
    if (row >= items.size()) return -1;
    auto const shown = face(items[row]);
    return shown ? faceImage(avatars, *shown) : blankImage(avatars);
  }

  std::vector<Row> items;
  Avatars* avatars = nullptr;  // not owned; none: rows without pictures

 protected:
  virtual std::string id(Row const& row) const = 0;
  virtual std::string text(Row const& row) const = 0;
  // A list of one column shows the line in it.
  virtual std::string cell(Row const& row, std::size_t column) const {
    return column == 0 ? text(row) : std::string();
  }
  // None: a blank that keeps the row in line with the others.
  virtual std::optional<Face> face(Row const& row) const = 0;
};

// Rows of people of one record type, keyed by the person's id, each with the
// person's face.
template <typename Person>
class PeopleRows : public FaceRows<Person> {
 protected:
  std::string id(Person const& person) const override { return person.id; }
  std::optional<Face> face(Person const& person) const override { return faceOf(person); }
};

}  // namespace talvoro::ui
