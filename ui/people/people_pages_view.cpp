/*
 * Drives a paged list of people for views that supply the rows and the request itself. A view's
 * `load` calls `startLoad` for the offset, sends its request, then ends in `pageArrived` or
 * `loadFailed`. Both clear `loading`, which is one of the inputs that decide whether moving the
 * selection asks for another page.
 */
#include "ui/people/people_pages_view.h"

#include "a11y/announcer.h"
#include "format/people.h"
#include "kit/platform_helpers.h"
#include "ui/people/people_rules.h"
#include "ui/people/profile_view.h"

namespace talvoro::ui {

PeoplePagesView::PeoplePagesView(wxWindow* parent, app::AppContext& ctx) : kit::ViewPanel(parent), ctx(ctx) {}

wxWindow* PeoplePagesView::initialFocus() { return list != nullptr ? list->window() : ViewPanel::initialFocus(); }

void PeoplePagesView::showActions() {
  auto menu = makeActionsMenu();
  if (menu) list->window()->PopupMenu(menu.get());
}

void PeoplePagesView::addPeopleList(wxString const& label, kit::ListSource& source) {
  rows = &source;
  list = addList({label, &source, {{"Person", 420}}, false, kit::ListBackendDefault, {"", "main", 1}});
  list->onSelect = [this](std::size_t row) {
    if (wantsNextPage(row, rows->rowCount(), nextOffset, total, loading)) load(false);
  };
  list->onActivate = [this](std::size_t row) {
    if (row < rows->rowCount()) ProfileView::open(ctx, rows->rowId(row));
  };
  list->onContextMenu = [this](std::optional<std::size_t>) { showActions(); };
  list->onKey = [this](wxKeyEvent& event) {
    if (!kit::isRefreshKey(event)) return false;
    load(true);
    return true;
  };
  addText({wxString::FromUTF8("Loading…"), {"status", "main", 0}});
}

std::int64_t PeoplePagesView::startLoad(bool reset) {
  // Renewing first drops an earlier answer, so a late page cannot be added after a reset.
  pageLoad.renew();
  loading = true;
  return reset ? 0 : nextOffset;
}

void PeoplePagesView::pageArrived(bool reset, std::int64_t offset, std::int64_t pageTotal, std::size_t added,
                                  std::string const& summary) {
  loading = false;
  // The cursor moves by the page size, not by `added`: offset 25 leads to 50 even if some rows
  // were already listed.
  PageCursor const cursor = afterPage(offset, pageTotal);
  total = cursor.total;
  nextOffset = cursor.nextOffset;
  list->refresh(true);
  // An existing selection is kept; only a list without one starts at its first row.
  if (!list->selectedRow() && rows->rowCount() > 0) list->selectRow(0);
  setStatus(summary);
  if (!reset) ctx.announcer.announce(format::morePeople(static_cast<std::int64_t>(added)), a11y::Priority::normal);
}

void PeoplePagesView::loadFailed(std::string const& message) {
  loading = false;
  setStatus(loadFailureText(message));
}

void PeoplePagesView::setStatus(std::string const& text) { texts["status"]->SetLabel(wxString::FromUTF8(text)); }

}  // namespace talvoro::ui
