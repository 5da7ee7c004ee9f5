// The data-view back end. On GTK the control is a native GtkTreeView, which
// screen readers read row by row, so this is the back end the views use. The
// tree view gets its accessible name through ATK and its type-to-search is
// off so letters reach the key hook.
#include <wx/dataview.h>
#include <wx/weakref.h>

#include <gtk/gtk.h>

#include "kit/icon_text_renderer.h"
#include "kit/platform_helpers.h"
#include "kit/rules.h"
#include "kit/virtual_list.h"

namespace kit {
namespace {

// A single column's own width: the tree view gives it the rest of the control.
constexpr int kSingleColumnWidth = 16;

// The rows as the data view asks for them: nothing is kept per row, each
// value is read from the source when the control draws or reads that row.
class RowModel : public wxDataViewVirtualListModel {
 public:
  enum class Shows { Text, Columns, IconText };

  RowModel(ListSource& listSource, Shows what, std::size_t columns)
      : wxDataViewVirtualListModel(static_cast<unsigned>(listSource.rowCount())),
        source(listSource),
        shows(what),
        columnCount(columns) {}

  unsigned GetColumnCount() const override {
    return shows == Shows::Columns ? static_cast<unsigned>(std::max<std::size_t>(1, columnCount)) : 1;
  }

  wxString GetColumnType(unsigned) const override {
    return shows == Shows::IconText ? wxDataViewIconTextRenderer::GetDefaultType() : wxString("string");
  }

  void GetValueByRow(wxVariant& value, unsigned row, unsigned column) const override {
    bool const known = row < source.rowCount();
    switch (shows) {
      case Shows::Columns:
        value = known ? source.cellText(row, column) : wxString();
        return;
      case Shows::Text:
        value = known ? source.rowText(row) : wxString();
        return;
      case Shows::IconText:
        value << (known ? wxDataViewIconText(source.rowText(row), picture(row)) : wxDataViewIconText());
        return;
    }
  }

  bool SetValueByRow(wxVariant const&, unsigned, unsigned) override { return false; }

 private:
  wxBitmapBundle picture(std::size_t row) const {
    ListImages* images = source.images();
    wxImageList* list = images != nullptr ? images->imageList() : nullptr;
    int const index = source.rowImage(row);
    if (list == nullptr || index < 0 || index >= list->GetImageCount()) return {};
    return wxBitmapBundle(list->GetBitmap(index));
  }

  ListSource& source;
  Shows shows;
  std::size_t columnCount;
};

class DataViewImpl : public VirtualListImpl {
 public:
  DataViewImpl(wxWindow* parent, ListSource& listSource, VirtualListOptions const& options,
               VirtualListEvents listEvents)
      : source(listSource), events(std::move(listEvents)) {
    bool const columns = options.showColumns && !options.columns.empty();
    ListImages* images = source.images();
    bool const withImages = !options.showColumns && images != nullptr && images->imageList() != nullptr;
    RowModel::Shows const shows =
        options.showColumns ? RowModel::Shows::Columns : withImages ? RowModel::Shows::IconText : RowModel::Shows::Text;

    ctrl = new wxDataViewCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                              wxDV_SINGLE | (options.showColumns ? 0 : wxDV_NO_HEADER),
                              wxDefaultValidator, "dataviewCtrl");
    control = ctrl;
    model = new RowModel(source, shows, columns ? options.columns.size() : 1);
    ctrl->AssociateModel(model);
    model->DecRef();

    GtkTreeView* tree = GTK_TREE_VIEW(ctrl->GtkGetTreeView());
    gtk_tree_view_set_enable_search(tree, FALSE);
    answerEmptyCellHeaders();
    sizeHandler = g_signal_connect_after(tree, "size-allocate", G_CALLBACK(onSized), this);

    // Every column has a fixed width, so the tree view keeps to one row
    // height and never measures rows it does not show. A single column is
    // widened to the whole control by the tree view itself; a line longer
    // than that ends in an ellipsis.
    wxString const heading = options.label.empty() ? wxString("Items") : options.label;
    if (columns) {
      unsigned index = 0;
      for (auto const& column : options.columns) {
        ctrl->AppendTextColumn(column.heading, index++, wxDATAVIEW_CELL_INERT, column.width,
                               wxALIGN_NOT, wxDATAVIEW_COL_RESIZABLE);
      }
    } else {
      wxDataViewTextRenderer* renderer = nullptr;
      if (withImages) {
        double const scale = images->scale() > 0 ? images->scale() : 1.0;
        renderer = new IconTextRenderer(static_cast<int>(images->imageList()->GetSize().y / scale));
      } else {
        renderer = new wxDataViewTextRenderer("string", wxDATAVIEW_CELL_INERT);
        renderer->EnableEllipsize(wxELLIPSIZE_END);
      }
      ctrl->AppendColumn(new wxDataViewColumn(heading, renderer, 0, kSingleColumnWidth, wxALIGN_NOT, 0));
    }

    // Named once it has its rows and columns: the accessible object made here
    // would otherwise hear of each cell being added.
    if (!options.label.empty()) setAccessibleValue(ctrl, options.label, {});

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
    // The list's first reload finds the rows the model was made with.
    bool const first = fresh;
    fresh = false;
    if (first && count == model->GetCount()) return;
    model->Reset(static_cast<unsigned>(count));
  }

  // GTK keeps its selection and cursor on their rows while others are
  // removed or inserted around them; the selection it moves when the
  // selected row itself goes is the list's to settle, not a user's choice.
  void apply(RowEdits const& edits, std::vector<std::size_t> const& changed, std::size_t count) override {
    fresh = false;
    selecting = true;
    for (std::size_t row : edits.removed) model->RowDeleted(static_cast<unsigned>(row));
    for (std::size_t row : edits.inserted) model->RowInserted(static_cast<unsigned>(row));
    for (std::size_t row : changed) model->RowChanged(static_cast<unsigned>(row));
    selecting = false;
    if (model->GetCount() != count) model->Reset(static_cast<unsigned>(count));
  }

  bool append(std::size_t count) override {
    if (count < model->GetCount()) return false;
    while (model->GetCount() < count) model->RowAppended();
    return true;
  }

  void refreshRow(std::size_t row) override {
    if (row < model->GetCount()) model->RowChanged(static_cast<unsigned>(row));
  }

  std::optional<std::size_t> selected() const override {
    wxDataViewItem const item = ctrl->GetSelection();
    if (!item.IsOk()) return std::nullopt;
    return model->GetRow(item);
  }

  ~DataViewImpl() override {
    if (cursorSource != 0) g_source_remove(cursorSource);
    if (control) g_signal_handler_disconnect(control->GtkGetTreeView(), sizeHandler);
  }

  // The row is selected at once; the cursor follows as soon as the handler
  // that selected returns, so a burst of selections (a reload and then the
  // row a view wants, a walk over many rows) moves it, and speaks, once. It
  // comes before GTK next draws: placed after a drawing, it would have the
  // tree view draw again and glide to the row from where the drawing left
  // it. A tree view not yet on screen takes its cursor at once: nothing is
  // drawn or scrolled for it, and the first drawing already shows the cursor
  // on its row. One on screen that has not had its size yet takes it once
  // it has: GTK would scroll to the row within the size it has before, a
  // single pixel, and leave the first row half hidden.
  void select(std::size_t row) override {
    ctrl->Select(model->GetItem(static_cast<unsigned>(row)));
    cursorRow = row;
    if (!gtk_widget_get_realized(ctrl->GtkGetTreeView())) {
      placeCursor();
      return;
    }
    if (!sized) {
      cursorWaitsForSize = true;
      return;
    }
    if (cursorSource != 0) return;
    // GTK draws from an idle call of a lower priority.
    cursorSource = g_idle_add_full(G_PRIORITY_HIGH_IDLE, placePendingCursor, this, nullptr);
  }

  void repaint() override { ctrl->Refresh(); }

 private:
  // Called after the tree view took its size, before it draws in that size.
  static void onSized(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* impl = static_cast<DataViewImpl*>(data);
    impl->sized = true;
    if (!impl->cursorWaitsForSize) return;
    impl->cursorWaitsForSize = false;
    impl->placeCursor();
  }

  static gboolean placePendingCursor(gpointer data) {
    auto* impl = static_cast<DataViewImpl*>(data);
    impl->cursorSource = 0;
    // The control may have gone with its parent before the list did.
    if (impl->control) impl->placeCursor();
    return G_SOURCE_REMOVE;
  }

  // Moving the GTK cursor onto the selected row's cell tells a screen reader
  // about the row, and arrow keys carry on from it. A selection the user
  // moved in the meantime wins.
  void placeCursor() {
    if (selected() != std::optional<std::size_t>(cursorRow)) return;
    selecting = true;
    wxDataViewItem const item = model->GetItem(static_cast<unsigned>(cursorRow));
    GtkTreeView* tree = GTK_TREE_VIEW(ctrl->GtkGetTreeView());
    GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
    GtkTreePath* path = gtk_tree_path_new_from_indices(static_cast<int>(cursorRow), -1);
    GList* cells = column != nullptr ? gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column)) : nullptr;
    if (cells != nullptr) {
      gtk_tree_view_set_cursor_on_cell(tree, path, column, GTK_CELL_RENDERER(cells->data), FALSE);
    } else {
      ctrl->SetCurrentItem(item);
    }
    g_list_free(cells);
    gtk_tree_path_free(path);
    if (!ctrl->IsSelected(item)) ctrl->Select(item);
    // The first row of a tree view at its top is in view already; scrolling
    // to it would have the tree view measure rows as it is shown, and GTK
    // redraw it for a second.
    GtkAdjustment* scroll = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(tree));
    bool const atTop = cursorRow == 0 && (scroll == nullptr || gtk_adjustment_get_value(scroll) == 0);
    if (!atTop) ctrl->EnsureVisible(item);
    selecting = false;
  }

  ListSource& source;
  VirtualListEvents events;
  wxDataViewCtrl* ctrl = nullptr;
  RowModel* model = nullptr;
  bool selecting = false;
  wxWeakRef<wxDataViewCtrl> control;
  std::size_t cursorRow = 0;
  guint cursorSource = 0;  // the pending cursor placement, if any
  gulong sizeHandler = 0;
  bool sized = false;  // the tree view had its size at least once
  bool cursorWaitsForSize = false;
  bool fresh = true;
};

}  // namespace

std::unique_ptr<VirtualListImpl> makeDataViewImpl(wxWindow* parent, ListSource& source,
                                                  VirtualListOptions const& options,
                                                  VirtualListEvents events) {
  return std::make_unique<DataViewImpl>(parent, source, options, std::move(events));
}

}  // namespace kit
