// A list whose rows live in a source: one spoken line per row, a stable id
// per row that keeps the selection across refreshes, optional row images,
// and two interchangeable back ends.
#pragma once

#include <wx/event.h>
#include <wx/imaglist.h>
#include <wx/string.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/sequence_checker.h"
#include "base/signal.h"
#include "kit/row_edits.h"

namespace kit {

class ListImages {
 public:
  virtual ~ListImages() = default;
  virtual wxImageList* imageList() = 0;
  // How much larger the image list's bitmaps are than their display size.
  virtual double scale() const { return 1.0; }

  talvoro::Signal<> changed;
};

class ListSource {
 public:
  virtual ~ListSource() = default;
  virtual std::size_t rowCount() const = 0;
  virtual std::string rowId(std::size_t row) const = 0;
  virtual wxString rowText(std::size_t row) const = 0;
  virtual wxString cellText(std::size_t row, std::size_t column) const = 0;
  virtual ListImages* images() const { return nullptr; }
  virtual int rowImage(std::size_t) const { return -1; }
};

struct ListColumn {
  wxString heading;
  int width = 0;
};

enum ListBackend : int {
  // The data view is the default: GTK draws it natively as a tree view, so
  // screen readers can read its rows.
  ListBackendDefault = 0,
  ListBackendReport = 1,
  ListBackendDataView = 2,
};

struct VirtualListOptions {
  std::vector<ListColumn> columns;
  bool showColumns = false;
  ListBackend backend = ListBackendDefault;
  wxString label;
};

struct VirtualListEvents {
  std::function<void(std::size_t row)> onSelect;
  std::function<void(std::size_t row)> onActivate;
  std::function<void(std::optional<std::size_t> row)> onContextMenu;
  std::function<bool(wxKeyEvent&)> onKey;
};

class VirtualListImpl {
 public:
  virtual ~VirtualListImpl() = default;
  virtual wxWindow* window() const = 0;
  virtual ListBackend kind() const = 0;
  virtual void reload(std::size_t count) = 0;
  // The source grew to `count` rows at its end; false, changing nothing,
  // when the control shows more rows than that.
  virtual bool append(std::size_t count) = 0;
  virtual void refreshRow(std::size_t row) = 0;
  // The source's rows are now `count`, reached from the rows shown by
  // `edits`; `changed` are rows (by their new index) that stayed but read
  // differently. Rows not named are not touched.
  virtual void apply(RowEdits const& edits, std::vector<std::size_t> const& changed, std::size_t count) = 0;
  virtual std::optional<std::size_t> selected() const = 0;
  virtual void select(std::size_t row) = 0;
  virtual void repaint() = 0;
};

std::unique_ptr<VirtualListImpl> makeListCtrlImpl(wxWindow* parent, ListSource& source,
                                                  VirtualListOptions const& options,
                                                  VirtualListEvents events);
std::unique_ptr<VirtualListImpl> makeDataViewImpl(wxWindow* parent, ListSource& source,
                                                  VirtualListOptions const& options,
                                                  VirtualListEvents events);

class VirtualList {
 public:
  VirtualList(wxWindow* parent, ListSource& source, VirtualListOptions options);
  ~VirtualList();
  VirtualList(VirtualList const&) = delete;
  VirtualList& operator=(VirtualList const&) = delete;

  std::function<void(std::size_t row)> onSelect;
  std::function<void(std::size_t row)> onActivate;
  std::function<void(std::optional<std::size_t> row)> onContextMenu;
  std::function<bool(wxKeyEvent&)> onKey;

  wxWindow* window() const;
  void refresh(bool keep);
  // The source gained rows at its end and nothing else changed: the control
  // learns of the added rows only, and the selection stays where it is.
  // (When the source has fewer rows than the control, this is refresh(true).)
  void appendRows();
  // One row of the source changed: only that row is read again.
  void refreshRow(std::size_t row);
  // The source's rows changed in any way, as refresh(true) would show them,
  // but the control is told row by row: rows that went are removed, rows
  // that came are inserted and a row that stayed is read again only when
  // its line (or picture, or a cell) changed. The row under a screen
  // reader's focus therefore stays the same row, and a refresh that changes
  // nothing tells the control nothing. The list keeps each shown row's id
  // and line for this from its first call on: for lists of a few hundred
  // rows that are refreshed often, such as the people in a room.
  void refreshInPlace();
  std::optional<std::size_t> selectedRow() const;
  bool selectById(std::string const& id);
  bool selectRow(std::size_t row);
  std::string selectedId() const;
  void setShowColumns(bool show);
  void setBackend(ListBackend backend);
  ListBackend backend() const;
  void focus();

 private:
  void rebuild();
  void remember(std::optional<std::size_t> row);
  bool selectById(std::string const& id, std::optional<std::size_t> hint);
  // What a row shows, as far as the control is concerned.
  struct RowLook {
    std::string id;
    wxString text;
    int image = -1;
    std::vector<wxString> cells;
    bool operator==(RowLook const&) const = default;
  };
  RowLook look(std::size_t row) const;
  // Takes down what every row shows, when the list keeps it.
  void noteShown();

  wxWindow* parent;
  ListSource& source;
  VirtualListOptions options;
  std::unique_ptr<VirtualListImpl> impl;
  wxWeakRef<wxWindow> control;  // the back end's window, unless already destroyed
  std::string selected;
  // What the control shows, kept once refreshInPlace was first called.
  std::optional<std::vector<RowLook>> shown;
  talvoro::Signal<>::Connection imagesChanged;
  // The source's rows change and are read on the GUI thread only: a list
  // refreshed from a worker would read rows the worker is still writing.
  TALVORO_SEQUENCE_CHECKER(sequence);
};

}  // namespace kit
