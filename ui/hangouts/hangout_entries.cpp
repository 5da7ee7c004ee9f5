#include "ui/hangouts/hangout_entries.h"

#include "ui/hangouts/hangout_form.h"
#include "ui/hangouts/hangouts_view.h"

namespace talvoro::ui {

void addHangoutViews(app::ViewDirectory& directory) {
  directory.hangoutList = [](wxWindow* parent, app::AppContext& ctx, app::ViewDirectory::JoinAction join) {
    return new HangoutsView(parent, ctx, std::move(join));
  };
  directory.isHangoutList = [](kit::ViewPanel* view) { return dynamic_cast<HangoutsView*>(view) != nullptr; };
  directory.startHangout = [](kit::ViewPanel* view) {
    if (auto* list = dynamic_cast<HangoutsView*>(view)) list->startHangout();
  };
  directory.editHangout = [](wxWindow* frame, app::AppContext& ctx) { editHangout(frame, ctx); };
}

}  // namespace talvoro::ui
