// The rows of a list of bubbles: name, members, owner and last post spoken
// as one line, in the order the service sent them.
#pragma once

#include <vector>

#include "base/timer.h"
#include "kit/virtual_list.h"
#include "sdk/models/Bubble.h"

namespace talvoro::ui {

class BubbleListSource : public kit::ListSource {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit BubbleListSource(TimeSource const& time, bool invited = false) : invited(invited), time(time) {}

  std::size_t rowCount() const override;
  std::string rowId(std::size_t row) const override;
  wxString rowText(std::size_t row) const override;
  wxString cellText(std::size_t row, std::size_t column) const override;

  static std::vector<kit::ListColumn> columns();

  std::vector<sdk::models::Bubble> rows;
  bool invited = false;  // the invitations list: every row says so

 private:
  TimeSource const& time;
};

}  // namespace talvoro::ui
