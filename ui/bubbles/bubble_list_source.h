// The rows of a list of bubbles: name, members, owner and last post spoken
// as one line, in the order the service sent them.
#pragma once

#include <vector>

#include "base/timer.h"
#include "kit/list_rows.h"
#include "sdk/models/Bubble.h"

namespace talvoro::ui {

class BubbleListSource : public kit::ListRows<sdk::models::Bubble> {
 public:
  // `time`: the clock the rows' ages read; it outlives the source.
  explicit BubbleListSource(TimeSource const& time, bool invited = false) : invited(invited), time(time) {}

  static std::vector<kit::ListColumn> columns();

  bool invited = false;  // the invitations list: every row says so

 protected:
  std::string id(sdk::models::Bubble const& bubble) const override { return bubble.public_id; }
  std::string text(sdk::models::Bubble const& bubble) const override;
  std::string cell(sdk::models::Bubble const& bubble, std::size_t column) const override;

 private:
  TimeSource const& time;
};

}  // namespace talvoro::ui
