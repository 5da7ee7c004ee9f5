// The report back end: a virtual wxListCtrl. On GTK wxWidgets draws this
// control itself, so a screen reader finds only an empty pane in it; it is
// kept for callers that choose it, never as the default.
#include <wx/listctrl.h>

#include "kit/platform_helpers.h"
#include "kit/virtual_list.h"

namespace kit {
namespace {

class ReportCtrl : public wxListCtrl {
 public:
  ReportCtrl(wxWindow* parent, ListSource& listSource, bool columns)
      : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | (columns ? 0 : wxLC_NO_HEADER),
                   wxDefaultValidator, "listCtrl"),
        source(listSource),
        showColumns(columns) {}

 protected:
  wxString OnGetItemText(long item, long column) const override {
    if (item < 0 || static_cast<std::size_t>(item) >= source.rowCount()) return {};
    auto const row = static_cast<std::size_t>(item);
    return showColumns ? source.cellText(row, static_cast<std::size_t>(column)) : source.rowText(row);
  }

  int OnGetItemImage(long item) const override {
    if (item < 0 || static_cast<std::size_t>(item) >= source.rowCount()) return -1;
    return source.rowImage(static_cast<std::size_t>(item));
  }

 private:
  ListSource& source;
  bool showColumns;
};

class ListCtrlImpl : public VirtualListImpl {
 public:
  ListCtrlImpl(wxWindow* parent, ListSource& source, VirtualListOptions const& options,
               VirtualListEvents listEvents)
      : events(std::move(listEvents)) {
    bool const columns = options.showColumns && !options.columns.empty();
    ctrl = new ReportCtrl(parent, source, options.showColumns);
    if (!options.label.empty()) setAccessibleValue(ctrl, options.label, {});
    if (ListImages* images = source.images()) ctrl->SetImageList(images->imageList(), wxIMAGE_LIST_SMALL);
    if (columns) {
      long index = 0;
      for (auto const& column : options.columns) {
        ctrl->InsertColumn(index++, column.heading, wxLIST_FORMAT_LEFT, column.width);
      }
    } else {
      ctrl->InsertColumn(0, options.label.empty() ? wxString("Items") : options.label);
      ctrl->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        ctrl->SetColumnWidth(0, ctrl->GetClientSize().x);
        event.Skip();
      });
    }
    ctrl->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
      if (!selecting && events.onSelect) events.onSelect(static_cast<std::size_t>(event.GetIndex()));
    });
    ctrl->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
      if (events.onActivate) events.onActivate(static_cast<std::size_t>(event.GetIndex()));
    });
    ctrl->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent&) {
      if (events.onContextMenu) events.onContextMenu(selected());
    });
    ctrl->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
      if (!(events.onKey && events.onKey(event))) event.Skip();
    });
  }

  wxWindow* window() const override { return ctrl; }
  ListBackend kind() const override { return ListBackendReport; }

  void reload(std::size_t count) override {
    ctrl->SetItemCount(static_cast<long>(count));
    ctrl->Refresh();
  }

  bool append(std::size_t count) override {
    if (count < static_cast<std::size_t>(ctrl->GetItemCount())) return false;
    ctrl->SetItemCount(static_cast<long>(count));
    return true;
  }

  void refreshRow(std::size_t row) override {
    if (row < static_cast<std::size_t>(ctrl->GetItemCount())) ctrl->RefreshItem(static_cast<long>(row));
  }

  // Nobody reads this control's rows one by one (GTK shows a screen reader
  // nothing of it), so it is simply redrawn; the list selects again.
  void apply(RowEdits const&, std::vector<std::size_t> const&, std::size_t count) override { reload(count); }

  std::optional<std::size_t> selected() const override {
    long const item = ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (item < 0) return std::nullopt;
    return static_cast<std::size_t>(item);
  }

  void select(std::size_t row) override {
    selecting = true;
    auto const item = static_cast<long>(row);
    long const current = ctrl->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (current >= 0 && current != item) {
      ctrl->SetItemState(current, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    ctrl->SetItemState(item, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                       wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    ctrl->EnsureVisible(item);
    selecting = false;
  }

  void repaint() override { ctrl->Refresh(); }

 private:
  ReportCtrl* ctrl = nullptr;
  VirtualListEvents events;
  bool selecting = false;
};

}  // namespace

std::unique_ptr<VirtualListImpl> makeListCtrlImpl(wxWindow* parent, ListSource& source,
                                                  VirtualListOptions const& options,
                                                  VirtualListEvents events) {
  return std::make_unique<ListCtrlImpl>(parent, source, options, std::move(events));
}

}  // namespace kit
