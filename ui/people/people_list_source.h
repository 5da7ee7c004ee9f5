// The rows of a list of people: the name and the handle, spoken as one line,
// with the person's avatar.
#pragma once

#include <vector>

#include "kit/virtual_list.h"
#include "sdk/models/Profile.h"

namespace talvoro::ui {

class Avatars;

class PeopleListSource : public kit::ListSource {
 public:
  std::size_t rowCount() const override;
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;
  kit::ListImages* images() const override;
  int rowImage(std::size_t row) const override;

  static std::vector<kit::ListColumn> columns();

  std::vector<sdk::models::Profile> items;
  Avatars* avatars = nullptr;  // not owned; none: rows without pictures
};

}  // namespace talvoro::ui
