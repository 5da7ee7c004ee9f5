// The rows of a list of people: the name and the handle, spoken as one line,
// with the person's avatar.
#pragma once

#include <vector>

#include "kit/virtual_list.h"
#include "sdk/models/Profile.h"
#include "ui/pictures/face_rows.h"

namespace talvoro::ui {

class PeopleListSource : public PeopleRows<sdk::models::Profile> {
 public:
  static std::vector<kit::ListColumn> columns();

 protected:
  std::string text(sdk::models::Profile const& person) const override;
  std::string cell(sdk::models::Profile const& person, std::size_t column) const override;
};

}  // namespace talvoro::ui
