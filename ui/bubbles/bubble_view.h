// The page of one bubble. This build has no bubble page yet: opening one
// says so.
#pragma once

#include <string>

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class BubbleView {
 public:
  // Opens the bubble with this public id on the current tab; an empty id does nothing.
  static void open(app::AppContext& ctx, std::string const& publicId);
};

}  // namespace talvoro::ui
