// The form body that takes a hangout's title and description, used to start
// a hangout and to edit the one the user is in, and the edit form itself.
#pragma once

#include <string>

#include "kit/view_panel.h"

namespace talvoro::app {
struct AppContext;
}

namespace talvoro::ui {

class HangoutDetailsBody : public kit::ViewPanel {
 public:
  HangoutDetailsBody(wxWindow* parent, std::string title, std::string description, bool isNew);
  void initUi() override;
  // The boxes' texts with the white space at both ends cut.
  std::string hangoutTitle() const;
  std::string hangoutDescription() const;

 private:
  std::string initialTitle;
  std::string initialDescription;
  bool isNew;
};

// The title box of a form is empty: says so and puts the focus there.
bool refuseEmptyTitle(HangoutDetailsBody& body, app::AppContext& ctx);

// Runs the edit form for the hangout the user is in, when they moderate it.
void editHangout(wxWindow* parent, app::AppContext& ctx);

}  // namespace talvoro::ui
