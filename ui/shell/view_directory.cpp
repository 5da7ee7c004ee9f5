#include "ui/shell/view_directory.h"

#include <spdlog/spdlog.h>

#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "ui/shell/app_context.h"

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

void openProfilePage(AppContext& ctx, std::string const& userId) {
  auto const& make = views().profile;
  if (userId.empty() || !make) return;
  if (ctx.stack == nullptr) {
    spdlog::warn("profile page not opened: no current view stack");
    return;
  }
  kit::ViewPanel* view = make(ctx.stack, ctx, userId);
  if (view == nullptr) return;
  view->build();
  ctx.stack->push(view);
}

}  // namespace talvoro::app
