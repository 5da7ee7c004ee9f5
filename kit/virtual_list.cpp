#include "kit/virtual_list.h"

#include <wx/sizer.h>

#include <algorithm>

#include "kit/rules.h"
#include "kit/screen.h"

namespace kit {

VirtualList::VirtualList(wxWindow* parentWindow, ListSource& listSource, VirtualListOptions listOptions)
    : parent(parentWindow), source(listSource), options(std::move(listOptions)) {
  TALVORO_CHECK_SEQUENCE(sequence);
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
  bool const hadFocus = focusInside(oldWindow);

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
  noteShown();
  if (hadFocus) newWindow->SetFocus();
  old.reset();
}

void VirtualList::refresh(bool keep) {
  TALVORO_CHECK_SEQUENCE(sequence);
  std::string const keptId = selected;
  auto const before = impl->selected();
  std::size_t const count = source.rowCount();
  impl->reload(count);
  noteShown();
  // The row is selected once: the back end's reload selects nothing.
  if (keep && selectById(keptId, before)) return;
  if (auto const row = keep ? nearestRow(before, count) : before; row && *row < count) impl->select(*row);
  remember(impl->selected());
}

VirtualList::RowLook VirtualList::look(std::size_t row) const {
  RowLook out{source.rowId(row), source.rowText(row), source.rowImage(row), {}};
  if (options.showColumns) {
    for (std::size_t column = 0; column < options.columns.size(); ++column) {
      out.cells.push_back(source.cellText(row, column));
    }
  }
  return out;
}

void VirtualList::noteShown() {
  if (!shown) return;
  std::size_t const count = source.rowCount();
  shown->clear();
  shown->reserve(count);
  for (std::size_t row = 0; row < count; ++row) shown->push_back(look(row));
}

void VirtualList::refreshInPlace() {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!shown) {
    // What the control shows is not known yet: this once, it is reloaded.
    shown.emplace();
    refresh(true);
    return;
  }
  std::size_t const count = source.rowCount();
  std::vector<RowLook> now;
  now.reserve(count);
  for (std::size_t row = 0; row < count; ++row) now.push_back(look(row));
  std::vector<std::string> idsBefore;
  idsBefore.reserve(shown->size());
  for (auto const& row : *shown) idsBefore.push_back(row.id);
  std::vector<std::string> idsAfter;
  idsAfter.reserve(count);
  for (auto const& row : now) idsAfter.push_back(row.id);

  auto const before = impl->selected();
  RowEdits const edits = rowEdits(idsBefore, idsAfter, before);
  std::vector<std::size_t> changed;
  std::optional<std::size_t> heldAt;
  for (auto const& [from, to] : edits.kept) {
    if (!((*shown)[from] == now[to])) changed.push_back(to);
    if (before && from == *before) heldAt = to;
  }
  shown = std::move(now);
  if (!edits.empty() || !changed.empty()) impl->apply(edits, changed, count);

  // The selected item keeps its row wherever that went; a row the control
  // already reports as selected is not selected again, which a screen
  // reader would hear as a move.
  std::optional<std::size_t> target;
  if (heldAt && idsAfter[*heldAt] == selected) {
    target = heldAt;
  } else if (!selected.empty()) {
    auto const found = std::find(idsAfter.begin(), idsAfter.end(), selected);
    if (found != idsAfter.end()) target = static_cast<std::size_t>(found - idsAfter.begin());
  }
  if (!target) target = nearestRow(before, count);
  if (target && impl->selected() != target) impl->select(*target);
  remember(target ? target : impl->selected());
}

std::optional<std::size_t> VirtualList::selectedRow() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  auto const row = impl->selected();
  if (!row || *row >= source.rowCount()) return std::nullopt;
  return row;
}

bool VirtualList::selectById(std::string const& id) { return selectById(id, std::nullopt); }

// Ids are unique within a source: the row at `hint` (where the item was
// before) is looked at first, so keeping the selection across a reload that
// left the item in place reads one row, not every row before it.
bool VirtualList::selectById(std::string const& id, std::optional<std::size_t> hint) {
  TALVORO_CHECK_SEQUENCE(sequence);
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
  TALVORO_CHECK_SEQUENCE(sequence);
  if (!impl->append(source.rowCount())) {
    refresh(true);
    return;
  }
  noteShown();
}

void VirtualList::refreshRow(std::size_t row) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (row >= source.rowCount()) return;
  impl->refreshRow(row);
  if (shown && row < shown->size()) (*shown)[row] = look(row);
}

bool VirtualList::selectRow(std::size_t row) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (row >= source.rowCount()) return false;
  impl->select(row);
  remember(row);
  return true;
}

std::string VirtualList::selectedId() const {
  TALVORO_CHECK_SEQUENCE(sequence);
  return selected;
}

void VirtualList::setShowColumns(bool show) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (show == options.showColumns) return;
  options.showColumns = show;
  rebuild();
}

void VirtualList::setBackend(ListBackend backend) {
  TALVORO_CHECK_SEQUENCE(sequence);
  if (backend == options.backend) return;
  options.backend = backend;
  rebuild();
}

ListBackend VirtualList::backend() const { return impl->kind(); }

void VirtualList::focus() {
  if (wxWindow* w = window()) w->SetFocus();
}

}  // namespace kit
