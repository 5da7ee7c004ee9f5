#include "kit/virtual_list.h"

#include <wx/sizer.h>

#include "kit/rules.h"

namespace kit {

VirtualList::VirtualList(wxWindow* parentWindow, ListSource& listSource, VirtualListOptions listOptions)
    : parent(parentWindow), source(listSource), options(std::move(listOptions)) {
  rebuild();
  if (ListImages* images = source.images()) {
    imagesChanged = images->changed.connect([this] {
      if (impl) impl->repaint();
    });
  }
}

VirtualList::~VirtualList() {
  imagesChanged.disconnect();
  // The control goes first: its handlers point into the back end.
  if (wxWindow* window = control.get()) window->Destroy();
  impl.reset();
}

wxWindow* VirtualList::window() const { return impl ? impl->window() : nullptr; }

void VirtualList::remember(std::optional<std::size_t> row) {
  selected = (row && *row < source.rowCount()) ? source.rowId(*row) : std::string();
}

void VirtualList::rebuild() {
  std::string const keptId = selected;
  wxWindow* oldWindow = impl ? impl->window() : nullptr;
  bool hadFocus = false;
  if (oldWindow != nullptr) {
    for (wxWindow* w = wxWindow::FindFocus(); w != nullptr; w = w->GetParent()) {
      if (w == oldWindow) {
        hadFocus = true;
        break;
      }
    }
  }

  VirtualListEvents events;
  events.onSelect = [this](std::size_t row) {
    remember(row);
    if (onSelect) onSelect(row);
  };
  events.onActivate = [this](std::size_t row) {
    if (onActivate) onActivate(row);
  };
  events.onContextMenu = [this](std::optional<std::size_t> row) {
    if (onContextMenu) onContextMenu(row);
  };
  events.onKey = [this](wxKeyEvent& event) { return onKey ? onKey(event) : false; };

  // The report back end is wxWidgets' own drawing on GTK: a screen reader
  // sees no rows in it. It stays available for callers that ask for it; the
  // views use the data view, which GTK draws as a native tree view.
  std::unique_ptr<VirtualListImpl> made =
      options.backend == ListBackendReport ? makeListCtrlImpl(parent, source, options, std::move(events))
                                           : makeDataViewImpl(parent, source, options, std::move(events));
  made->reload(source.rowCount());

  std::unique_ptr<VirtualListImpl> old = std::move(impl);
  wxWindow* newWindow = made->window();
  if (oldWindow != nullptr) {
    newWindow->MoveAfterInTabOrder(oldWindow);
    if (wxSizer* holder = oldWindow->GetContainingSizer()) holder->Replace(oldWindow, newWindow, false);
  }
  impl = std::move(made);
  control = newWindow;
  if (oldWindow != nullptr) {
    oldWindow->Destroy();
    parent->Layout();
  }

  if (!selectById(keptId) && source.rowCount() > 0) selectRow(0);
  if (hadFocus) newWindow->SetFocus();
  old.reset();
}

void VirtualList::refresh(bool keep) {
  std::string const keptId = selected;
  auto const before = impl->selected();
  impl->reload(source.rowCount());
  if (keep) {
    if (selectById(keptId, before)) return;
    if (auto const row = nearestRow(before, source.rowCount())) {
      impl->select(*row);
      remember(*row);
    }
  }
  remember(impl->selected());
}

std::optional<std::size_t> VirtualList::selectedRow() const {
  auto const row = impl->selected();
  if (!row || *row >= source.rowCount()) return std::nullopt;
  return row;
}

bool VirtualList::selectById(std::string const& id) { return selectById(id, std::nullopt); }

// Ids are unique within a source: the row at `hint` (where the item was
// before) is looked at first, so keeping the selection across a reload that
// left the item in place reads one row, not every row before it.
bool VirtualList::selectById(std::string const& id, std::optional<std::size_t> hint) {
  if (id.empty()) return false;
  std::size_t const count = source.rowCount();
  std::optional<std::size_t> found;
  if (hint && *hint < count && source.rowId(*hint) == id) found = hint;
  for (std::size_t row = 0; !found && row < count; ++row) {
    if (source.rowId(row) == id) found = row;
  }
  if (!found) return false;
  impl->select(*found);
  selected = id;
  return true;
}

void VirtualList::appendRows() {
  if (!impl->append(source.rowCount())) refresh(true);
}

void VirtualList::refreshRow(std::size_t row) {
  if (row < source.rowCount()) impl->refreshRow(row);
}

bool VirtualList::selectRow(std::size_t row) {
  if (row >= source.rowCount()) return false;
  impl->select(row);
  remember(row);
  return true;
}

std::string VirtualList::selectedId() const { return selected; }

void VirtualList::setShowColumns(bool show) {
  if (show == options.showColumns) return;
  options.showColumns = show;
  rebuild();
}

void VirtualList::setBackend(ListBackend backend) {
  if (backend == options.backend) return;
  options.backend = backend;
  rebuild();
}

ListBackend VirtualList::backend() const { return impl->kind(); }

void VirtualList::focus() {
  if (wxWindow* w = window()) w->SetFocus();
}

}  // namespace kit
