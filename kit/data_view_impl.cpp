// The data-view back end. On GTK the control is a native GtkTreeView, which
// screen readers read row by row, so this is the back end the views use. The
// tree view gets its accessible name through ATK, its type-to-search is off
// so letters reach the key hook, and selection and cursor come back after
// every reload.
#include <wx/dataview.h>

#include <gtk/gtk.h>

#include "kit/platform_helpers.h"
#include "kit/rules.h"
#include "kit/virtual_list.h"

namespace kit {
namespace {

class RowModel : public wxDataViewIndexListModel {
 public:
  RowModel(ListSource& listSource, bool columns, bool images)
      : wxDataViewIndexListModel(static_cast<unsigned>(listSource.rowCount())),
        source(listSource),
        showColumns(columns),
        withImages(images) {}

  unsigned GetColumnCount() const override {
    if (withImages) return 2;
    return showColumns ? static_cast<unsigned>(std::max<std::size_t>(1, columnCount)) : 1;
  }

  // With images the spoken line is column 0 and the picture column 1: a
  // screen reader reads a native text cell, never the text of a cell that
  // also draws a picture.
  wxString GetColumnType(unsigned column) const override {
    return withImages && column == 1 ? wxDataViewBitmapRenderer::GetDefaultType() : wxString("string");
  }

  void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
    bool const picture = withImages && column == 1;
    if (row >= source.rowCount()) {
      if (picture) {
        value << wxBitmapBundle();
      } else {
        value = wxString();
      }
      return;
    }
    if (showColumns) {
      value = source.cellText(row, column);
      return;
    }
    if (!picture) {
      value = source.rowText(row);
      return;
    }
    wxBitmap bitmap;
    ListImages* images = source.images();
    wxImageList* list = images != nullptr ? images->imageList() : nullptr;
    int const index = source.rowImage(row);
    if (list != nullptr && index >= 0 && index < list->GetImageCount()) {
      bitmap = list->GetBitmap(index);
      // GTK shows the bitmap at its own pixel size: give it the display size
      // rather than a scale factor, so icons stay sharp and 1:1.
      double const scale = images->scale();
      if (scale > 0 && scale != 1.0 && bitmap.IsOk()) {
        int const side = static_cast<int>(bitmap.GetHeight() / scale);
        if (side > 0) {
          bitmap = wxBitmap(bitmap.ConvertToImage().Rescale(side, side, wxIMAGE_QUALITY_HIGH));
        }
      }
    }
    value << wxBitmapBundle(bitmap);
  }

  bool SetValueByRow(wxVariant const&, unsigned, unsigned) override { return false; }

  std::size_t columnCount = 0;

 private:
  ListSource& source;
  bool showColumns;
  bool withImages;
};

class DataViewImpl : public VirtualListImpl {
 public:
  DataViewImpl(wxWindow* parent, ListSource& listSource, VirtualListOptions const& options,
               VirtualListEvents listEvents)
      : source(listSource), events(std::move(listEvents)) {
    bool const columns = options.showColumns && !options.columns.empty();
    ListImages* images = source.images();
    bool const withImages = !options.showColumns && images != nullptr && images->imageList() != nullptr;

    ctrl = new wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxDV_SINGLE | (options.showColumns ? 0 : wxDV_NO_HEADER),
                              wxDefaultValidator, "dataviewCtrl");
    model = new RowModel(source, options.showColumns, withImages);
    model->columnCount = columns ? options.columns.size() : 1;
    ctrl->AssociateModel(model);
    model->DecRef();

    GtkTreeView* tree = GTK_TREE_VIEW(ctrl->GtkGetTreeView());
    gtk_tree_view_set_enable_search(tree, FALSE);
    if (!options.label.empty()) setAccessibleValue(ctrl, options.label, {});

    wxString const heading = options.label.empty() ? wxString("Items") : options.label;
    if (columns) {
      unsigned index = 0;
      for (auto const& column : options.columns) {
        ctrl->AppendTextColumn(column.heading, index++, wxDATAVIEW_CELL_INERT, column.width,
                               wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
      }
    } else if (withImages) {
      ctrl->AppendTextColumn(heading, 0, wxDATAVIEW_CELL_INERT);
      wxImageList* list = images->imageList();
      int const h = list->GetSize().y;
      double const scale = images->scale() > 0 ? images->scale() : 1.0;
      int const side = static_cast<int>(h / scale);
      wxDataViewColumn* column = ctrl->AppendBitmapColumn(wxString(), 1, wxDATAVIEW_CELL_INERT, side + 4);
      setPictureSize(column, side);
      ctrl->SetRowHeight(side + 4);
    } else {
      ctrl->AppendTextColumn(heading, 0, wxDATAVIEW_CELL_INERT);
    }

    ctrl->Bind(wxEVT_DATAVIEW_SELECTION_CHANGED, [this](wxDataViewEvent& event) {
      if (selecting || !event.GetItem().IsOk()) return;
      if (events.onSelect) events.onSelect(model->GetRow(event.GetItem()));
    });
    ctrl->Bind(wxEVT_DATAVIEW_ITEM_ACTIVATED, [this](wxDataViewEvent& event) {
      if (event.GetItem().IsOk() && events.onActivate) events.onActivate(model->GetRow(event.GetItem()));
    });
    ctrl->Bind(wxEVT_DATAVIEW_ITEM_CONTEXT_MENU, [this](wxDataViewEvent&) {
      if (events.onContextMenu) events.onContextMenu(selected());
    });
    // The tree view takes arrows, Return and the menu keys for itself before
    // a key-down event is made, so keys are taken from the character hook,
    // which wxWidgets sends before the native control sees the key.
    ctrl->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      if (isContextMenuKey(event.GetKeyCode(), event.GetModifiers()) && events.onContextMenu) {
        events.onContextMenu(selected());
        return;
      }
      if (events.onKey && events.onKey(event)) return;
      event.Skip();
    });
  }

  wxWindow* window() const override { return ctrl; }
  ListBackend kind() const override { return ListBackendDataView; }

  void reload(std::size_t count) override {
    auto const before = selected();
    model->Reset(static_cast<unsigned>(count));
    if (before && *before < count) select(*before);
  }

  std::optional<std::size_t> selected() const override {
    wxDataViewItem const item = ctrl->GetSelection();
    if (!item.IsOk()) return std::nullopt;
    return model->GetRow(item);
  }

  void select(std::size_t row) override {
    selecting = true;
    wxDataViewItem const item = model->GetItem(static_cast<unsigned>(row));
    // Moving the GTK cursor onto the cell selects the row and tells a screen
    // reader about the new row, and arrow keys carry on from it.
    GtkTreeView* tree = GTK_TREE_VIEW(ctrl->GtkGetTreeView());
    GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(row), -1);
    GList* cells = column != nullptr ? gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)) : nullptr;
    if (cells != nullptr) {
      gtk_tree_view_set_cursor_on_cell(tree, path, column, GTK_CELL_RENDERER(cells->data), FALSE);
    } else {
      ctrl->Select(item);
      ctrl->SetCurrentItem(item);
    }
    g_list_free(cells);
    gtk_tree_path_free(path);
    if (!ctrl->IsSelected(item)) ctrl->Select(item);
    ctrl->EnsureVisible(item);
    selecting = false;
  }

  void repaint() override { ctrl->Refresh(); }

 private:
  ListSource& source;
  VirtualListEvents events;
  wxDataViewCtrl* ctrl = nullptr;
  RowModel* model = nullptr;
  bool selecting = false;
};

}  // namespace

std::unique_ptr<VirtualListImpl> makeDataViewImpl(wxWindow* parent, ListSource& source,
                                                  VirtualListOptions const& options,
                                                  VirtualListEvents events) {
  return std::make_unique<DataViewImpl>(parent, source, options, std::move(events));
}

}  // namespace kit
