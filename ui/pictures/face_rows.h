// The rows of a list whose every row shows a face: kit::ListRows with the
// row's picture. A list says only what one row's id, line, cells and face
// are; a list of people, only its line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/list_rows.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"

namespace talvoro::ui {

template <typename Row, typename Store = std::vector<Row>>
class FaceRows : public kit::ListRows<Row, Store> {
 public:
  kit::ListImages* images() const final { return avatars; }
  int rowImage(std::size_t row) const final {
    auto const& items = this->items;
    if (row >= items.size()) return -1;
    auto const shown = face(items[this->stored(row)]);
    return shown ? faceImage(avatars, *shown) : blankImage(avatars);
  }

  Avatars* avatars = nullptr;  // not owned; none: rows without pictures

 protected:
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
