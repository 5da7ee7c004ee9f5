#include "ui/people/people_list_source.h"

#include "format/people.h"
#include "format/text.h"
#include "ui/pictures/avatars.h"
#include "ui/pictures/face.h"

namespace talvoro::ui {

std::size_t PeopleListSource::rowCount() const { return items.size(); }

std::string PeopleListSource::rowId(std::size_t row) const { return items[row].id; }

wxString PeopleListSource::rowText(std::size_t row) const {
  auto const& person = items[row];
  return wxString::FromUTF8(format::nameAndHandle(person.full_name, person.username));
}

wxString PeopleListSource::cellText(std::size_t row, std::size_t column) const {
  auto const& person = items[row];
  switch (column) {
    case 0:
      return person.full_name ? wxString::FromUTF8(format::cleanDisplayText(*person.full_name)) : wxString();
    case 1:
      return wxString::FromUTF8("@" + person.username);
    default:
      return {};
  }
}

kit::ListImages* PeopleListSource::images() const { return avatars; }

int PeopleListSource::rowImage(std::size_t row) const { return faceImage(avatars, faceOf(items[row])); }

std::vector<kit::ListColumn> PeopleListSource::columns() { return {{"Name", 200}, {"Username", 200}}; }

}  // namespace talvoro::ui
