#include "ui/bubbles/bubble_list_source.h"

#include "format/bubble.h"
#include "format/text.h"
#include "format/time.h"

namespace talvoro::ui {

std::size_t BubbleListSource::rowCount() const { return rows.size(); }

std::string BubbleListSource::rowId(std::size_t row) const { return rows[row].public_id; }

wxString BubbleListSource::rowText(std::size_t row) const {
  return wxString::FromUTF8(format::bubbleRow(rows[row], time.now(), invited));
}

wxString BubbleListSource::cellText(std::size_t row, std::size_t column) const {
  auto const& bubble = rows[row];
  switch (column) {
    case 0:
      return wxString::FromUTF8(format::cleanDisplayText(bubble.name));
    case 1:
      return wxString::FromUTF8(format::countDigits(bubble.member_count));
    case 2:
      return bubble.owner ? wxString::FromUTF8(format::authorName(*bubble.owner)) : wxString();
    default:
      return {};
  }
}

std::vector<kit::ListColumn> BubbleListSource::columns() { return {{"Bubble", 240}, {"Members", 110}, {"Owner", 160}}; }

}  // namespace talvoro::ui
