// The member lists of one bubble. This build has no member lists yet:
// opening them says so.
#pragma once

#include <optional>
#include <string>

#include "format/members.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class BubbleMembersView {
 public:
  // Opens the member lists of the bubble with this public id at `list` on
  // the current tab; an empty id does nothing.
  static void open(app::AppContext& ctx, std::string const& publicId,
                   std::optional<format::MemberList> list = std::nullopt);
};

}  // namespace talvoro::ui
