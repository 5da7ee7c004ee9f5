/*
 * Gives the directory one function for each thing the rest of the program may ask of the hangout
 * screens. Callers hold plain view panels, so the functions cast to the screen they need; on
 * another view, actions do nothing and questions answer false or null.
 */
#include "ui/hangouts/hangout_entries.h"

#include "ui/games/game_table_view.h"
#include "ui/hangouts/hangout_form.h"
#include "ui/hangouts/hangout_view.h"
#include "ui/hangouts/hangouts_view.h"
#include "ui/hangouts/room_view.h"
#include "ui/shell/app_context.h"

namespace talvoro::ui {

void addHangoutViews(app::ViewDirectory& directory) {
  // The new view is a child of parent, which destroys it along with its other children.
  directory.hangoutList = [](wxWindow* parent, app::AppContext& ctx, app::ViewDirectory::JoinAction join) {
    return new HangoutsView(parent, ctx, std::move(join));
  };
  directory.isHangoutList = [](kit::ViewPanel* view) { return dynamic_cast<HangoutsView*>(view) != nullptr; };
  directory.startHangout = [](kit::ViewPanel* view) {
    if (auto* list = dynamic_cast<HangoutsView*>(view)) list->startHangout();
  };
  directory.editHangout = [](wxWindow* frame, app::AppContext& ctx) { editHangout(frame, ctx); };
  // The screen is tied to the one session in the context rather than to a session of its own.
  directory.hangout = [](wxWindow* parent, app::AppContext& ctx) -> kit::ViewPanel* {
    return new HangoutView(parent, ctx, ctx.hangout);
  };
  directory.isHangout = [](kit::ViewPanel* view) { return dynamic_cast<HangoutView*>(view) != nullptr; };
  // Its result, not the hangout view, is what the mixer functions below expect.
  directory.roomView = [](kit::ViewPanel* hangout) -> kit::ViewPanel* {
    auto* view = dynamic_cast<HangoutView*>(hangout);
    return view != nullptr ? view->roomView() : nullptr;
  };
  directory.holdsGameTable = [](kit::ViewPanel* hangout) {
    auto* view = dynamic_cast<HangoutView*>(hangout);
    return view != nullptr && view->tableView() != nullptr;
  };
  directory.showingTable = [](kit::ViewPanel* hangout) {
    auto* view = dynamic_cast<HangoutView*>(hangout);
    return view != nullptr && view->showingTable();
  };
  directory.startGame = [](kit::ViewPanel* hangout) {
    if (auto* view = dynamic_cast<HangoutView*>(hangout)) view->startGame();
  };
  directory.showRoom = [](kit::ViewPanel* hangout) {
    if (auto* view = dynamic_cast<HangoutView*>(hangout)) view->showRoom();
  };
  directory.showTable = [](kit::ViewPanel* hangout) {
    if (auto* view = dynamic_cast<HangoutView*>(hangout)) view->showTable();
  };
  // A hangout's table is on show while its Table tab is the selected one;
  // any other view is asked as before.
  directory.showsGameTable = [others = directory.showsGameTable](kit::ViewPanel* view, std::string const& tableId) {
    if (auto* hangout = dynamic_cast<HangoutView*>(view))
      return hangout->showingTable() && hangout->tableView()->tableId() == tableId;
    // The earlier handler may be empty, and calling an empty std::function throws.
    return others && others(view, tableId);
  };
  // A null room, as given for a view that is no hangout, fails the cast and answers false.
  directory.mixerShown = [](kit::ViewPanel* room) {
    auto* view = dynamic_cast<HangoutRoomView*>(room);
    return view != nullptr && view->mixer().isShown();
  };
  directory.setMixerShown = [](kit::ViewPanel* room, bool shown, bool focus) {
    if (auto* view = dynamic_cast<HangoutRoomView*>(room)) view->mixer().setShown(shown, focus);
  };
}

}  // namespace talvoro::ui
