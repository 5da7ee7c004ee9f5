// The page of one person. This build has no profile page yet: opening one
// says so.
#pragma once

#include <string>

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class ProfileView {
 public:
  // Opens the profile with this id on the current tab; an empty id does nothing.
  static void open(app::AppContext& ctx, std::string const& userId);
};

}  // namespace talvoro::ui
