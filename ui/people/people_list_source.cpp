/*
 * Gives a profile's row text as one combined line, and its cells in the column order that
 * `columns()` sets.
 */
#include "ui/people/people_list_source.h"

#include "format/people.h"
#include "format/text.h"

namespace talvoro::ui {

std::string PeopleListSource::text(sdk::models::Profile const& person) const {
  return format::nameAndHandle(person.full_name, person.username);
}

std::string PeopleListSource::cell(sdk::models::Profile const& person, std::size_t column) const {
  switch (column) {
    case 0:
      // Without a full name this cell is empty; the username column still identifies the person.
      return person.full_name ? format::cleanDisplayText(*person.full_name) : std::string();
    case 1:
      return "@" + person.username;
    default:
      return {};
  }
}

std::vector<kit::ListColumn> PeopleListSource::columns() { return {{"Name", 200}, {"Username", 200}}; }

}  // namespace talvoro::ui
