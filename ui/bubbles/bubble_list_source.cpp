/*
 * Supplies the spoken line and the table cells for rows of bubbles.
 */
#include "ui/bubbles/bubble_list_source.h"

#include "format/bubble.h"
#include "format/text.h"
#include "format/time.h"

namespace talvoro::ui {

std::string BubbleListSource::text(sdk::models::Bubble const& bubble) const {
  return format::bubbleRow(bubble, time.now(), invited);
}

// `column` is a position in columns(), so the two must change together: 0 is the name, 1 the
// member count, 2 the owner. A bubble without an owner gets an empty cell.
std::string BubbleListSource::cell(sdk::models::Bubble const& bubble, std::size_t column) const {
  switch (column) {
    case 0:
      return format::cleanDisplayText(bubble.name);
    case 1:
      return format::countDigits(bubble.member_count);
    case 2:
      return bubble.owner ? format::authorName(*bubble.owner) : std::string();
    default:
      return {};
  }
}

std::vector<kit::ListColumn> BubbleListSource::columns() { return {{"Bubble", 240}, {"Members", 110}, {"Owner", 160}}; }

}  // namespace talvoro::ui
