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

kit::ViewPanel* pushPage(AppContext& ctx, std::string_view what,
                         std::function<kit::ViewPanel*(wxWindow* parent)> const& make) {
  if (ctx.stack == nullptr) {
    spdlog::warn("{} not opened: no current view stack", what);
    return nullptr;
  }
  kit::ViewPanel* view = make(ctx.stack);
  if (view == nullptr) return nullptr;
  view->build();
  ctx.stack->push(view);
  return view;
}

void openProfilePage(AppContext& ctx, std::string const& userId) {
  auto const& make = views().profile;
  if (userId.empty() || !make) return;
  pushPage(ctx, "profile page", [&](wxWindow* parent) { return make(parent, ctx, userId); });
}

}  // namespace talvoro::app
