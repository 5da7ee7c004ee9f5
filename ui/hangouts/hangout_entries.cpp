#include "ui/hangouts/hangout_entries.h"

#include "ui/hangouts/hangout_form.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/room_view.h"
#include "ui/shell/app_context.h"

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
  // Until the in-hangout container exists, the room view alone is the tab's
  // root while the user is in a hangout.
  directory.hangout = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new HangoutRoomView(parent, ctx, ctx.hangout);
  };
  directory.isHangout = [](kit::ViewPanel* view) { return dynamic_cast<HangoutRoomView*>(view) != nullptr; };
  directory.roomView = [](kit::ViewPanel* hangout) -> kit::ViewPanel* {
    return dynamic_cast<HangoutRoomView*>(hangout);
  };
  directory.mixerShown = [](kit::ViewPanel* room) {
    auto* view = dynamic_cast<HangoutRoomView*>(room);
    return view != nullptr && view->isMixerShown();
  };
  directory.setMixerShown = [](kit::ViewPanel* room, bool shown, bool focus) {
    if (auto* view = dynamic_cast<HangoutRoomView*>(room)) view->setMixerShown(shown, focus);
  };
}

}  // namespace talvoro::ui
