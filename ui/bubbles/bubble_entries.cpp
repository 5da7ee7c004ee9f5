/*
 * Fills the bubbles slots of the view directory with functions that make the screen and tell its
 * views apart by their dynamic type.
 */
#include "ui/bubbles/bubble_entries.h"

#include "ui/bubbles/bubbles_view.h"

namespace talvoro::ui {

void addBubbleViews(app::ViewDirectory& directory) {
  directory.bubbles = [](wxWindow* parent, app::AppContext& ctx) { return BubblesView::make(parent, ctx); };
  directory.isBubbles = [](kit::ViewPanel* view) { return dynamic_cast<BubblesView*>(view) != nullptr; };
  directory.isBubbleBrowse = [](kit::ViewPanel* view) { return dynamic_cast<BubbleBrowseView*>(view) != nullptr; };
}

}  // namespace talvoro::ui
