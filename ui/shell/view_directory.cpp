#include "ui/shell/view_directory.h"

#include "kit/platform_helpers.h"
#include "kit/view_panel.h"

namespace talvoro::app {

namespace {

class PlaceholderView : public kit::ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override {
    addText({kNotAvailable, {"placeholder", "main", 0}});
    // A static text takes no focus: the panel holds it and carries the line
    // as its accessible name, so the screen reader reads it on arrival.
    kit::setAccessibleValue(this, kNotAvailable, {});
  }
};

}  // namespace

ViewDirectory& views() {
  static ViewDirectory directory;
  return directory;
}

kit::ViewPanel* placeholderView(wxWindow* parent) { return new PlaceholderView(parent); }

}  // namespace talvoro::app
