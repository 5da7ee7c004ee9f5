/*
 * Runs kit::VirtualList against real wxWidgets and GTK controls and checks what the list reports
 * beside what the control shows. The ListTest cases run once per back end through the
 * instantiation at the end; the DataViewListTest cases look under the wrapper at the GtkTreeView
 * itself. The usual path is to edit the rows of a source, tell the list with a refresh, append or
 * row call, let the event loop run, then compare the selected row and id. The source has to be
 * changed before the list is told, since the list reads it back. Cases that watch GTK connect
 * signal handlers to local variables and disconnect them before those go away.
 */
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

#include <functional>
#include <numeric>
#include <set>
#include <thread>
#include <vector>

#include "kit/platform_helpers.h"
#include "kit/virtual_list.h"
#include "tests/kit/gui_app.h"
#include "tests/kit/list_fixture.h"

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;
using kit::testing::pumpUntil;
using kit::testing::RowsSource;

// The fixture puts the list between two buttons, so that its place among siblings can be checked.
// A test makes its list as a local variable, which is therefore destroyed before the frame and
// source held here.
class ListTest : public ::testing::TestWithParam<ListBackend> {
 protected:
  ListTest() {
    panel = new wxPanel(frame.get());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    before = new wxButton(panel, wxID_ANY, "Before");
    sizer->Add(before, 0, wxALL, 4);
    panel->SetSizer(sizer);
  }

  // Builds a list in the panel and adds its window to the sizer, followed by a new After button.
  // After one call the sizer holds three items: Before, the list, After. A second call adds two
  // more and makes `after` point to the newer button. The pump lets the control handle its pending
  // events before the test looks at it.
  std::unique_ptr<VirtualList> make(ListBackend backend, wxString label = "Feed") {
    VirtualListOptions options;
    options.backend = backend;
    options.label = std::move(label);
    auto list = std::make_unique<VirtualList>(panel, source, options);
    panel->GetSizer()->Add(list->window(), 1, wxEXPAND | wxALL, 4);
    after = new wxButton(panel, wxID_ANY, "After");
    panel->GetSizer()->Add(after, 0, wxALL, 4);
    frame->Layout();
    panel->Layout();
    pump();
    return list;
  }

  void checkRefreshKeepsTheSelection(VirtualList& list, std::function<void()> const& refresh);

  Frame frame;
  wxPanel* panel = nullptr;
  wxButton* before = nullptr;
  wxButton* after = nullptr;
  // Five rows with ids id0 to id4. Lists see later edits to these rows, which is how the tests
  // change the data under a living list.
  RowsSource source{RowsSource::numbered(5)};
};

TEST_P(ListTest, NewListSelectsTheFirstRow) {
  auto list = make(GetParam());
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(0));
  EXPECT_EQ(list->selectedId(), "id0");
  EXPECT_EQ(list->backend(), GetParam() == ListBackendReport ? ListBackendReport : ListBackendDataView);

  // The first list is still alive but is not told of the change; only the list made next is
  // checked against the empty source.
  source.rows.clear();
  auto empty = make(GetParam(), "Empty");
  EXPECT_EQ(empty->selectedRow(), std::nullopt);
  EXPECT_EQ(empty->selectedId(), "");
}

// A refresh in place keeps the selection as a whole refresh does.
TEST_P(ListTest, RefreshKeepsTheSelectedItemById) {
  for (bool const inPlace : {false, true}) {
    SCOPED_TRACE(inPlace ? "in place" : "whole");
    // The previous round left the source empty, so the rows are restored before the next list is
    // made.
    source.rows = RowsSource::numbered(5);
    auto list = make(GetParam(), inPlace ? "In place" : "Whole");
    auto const refresh = [&] { inPlace ? list->refreshInPlace() : list->refresh(true); };
    // One refresh with unchanged rows comes first, so the checks also cover a list that has
    // already been refreshed.
    refresh();
    checkRefreshKeepsTheSelection(*list, refresh);
  }
}

// Takes the refresh as a function so that both kinds go through the same steps. The steps build on
// each other: every refresh starts from the selection the previous one left.
void ListTest::checkRefreshKeepsTheSelection(VirtualList& listed, std::function<void()> const& refresh) {
  VirtualList* list = &listed;
  ASSERT_TRUE(list->selectById("id2"));
  int selects = 0;
  list->onSelect = [&](std::size_t) { ++selects; };

  // The item moved: two rows were prepended.
  source.rows.insert(source.rows.begin(), {{"new1", "New 1"}, {"new2", "New 2"}});
  // id2 was at index 2 and two rows went in before it, so it is now at 2 + 2 = 4. The list has to
  // find it by id, as index 2 now holds id0.
  refresh();
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(4));
  EXPECT_EQ(list->selectedId(), "id2");

  // One state of the source and the selection expected after refreshing into it. The order of the
  // cases matters: the first relies on index 4 being selected, the second on index 4 being beyond
  // its two rows, which gives 2 - 1 = 1.
  struct Case {
    std::vector<std::pair<std::string, std::string>> rows;
    std::optional<std::size_t> row;
    std::string id;
  } const cases[] = {
      // The item is gone: the same index stays selected.
      {{{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}}, 4, "e"},
      // The list became shorter than that index: the last row.
      {{{"x", "X"}, {"y", "Y"}}, 1, "y"},
      // Everything was removed.
      {{}, std::nullopt, ""},
  };
  for (auto const& c : cases) {
    source.rows = c.rows;
    refresh();
    EXPECT_EQ(list->selectedRow(), c.row);
    EXPECT_EQ(list->selectedId(), c.id);
  }
  EXPECT_EQ(selects, 0) << "selections made by the list itself are not reported";
}

TEST_P(ListTest, RefreshWithoutKeepRemembersWhatTheControlShows) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(3));
  // Replaces the selected id3 at the same index, so there is no row left with the remembered id.
  source.rows[3] = {"other", "Other"};
  list->refresh(false);
  // Whether a row stays selected after a refresh without keep is left to the control, so both
  // outcomes are accepted. What must hold is agreement: the id belongs to the row now selected, or
  // is empty when there is none. A remembered id3 would fail either way.
  auto const row = list->selectedRow();
  EXPECT_EQ(list->selectedId(), row ? source.rowId(*row) : std::string());
}

TEST_P(ListTest, SelectingBeyondTheEndChangesNothing) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(2));
  // rowCount() is 5 here, the first index past the last row 4. The failed calls must leave row 2
  // selected, not clear it or move to the nearest row.
  EXPECT_FALSE(list->selectRow(source.rowCount()));
  EXPECT_FALSE(list->selectById(""));
  EXPECT_FALSE(list->selectById("missing"));
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(2));
  EXPECT_EQ(list->selectedId(), "id2");
}

TEST_P(ListTest, SwitchingBackEndKeepsSelectionFocusAndPlace) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(3));
  list->focus();
  // The focus arrives through the event loop, so the test waits for it. Without it there would be
  // no focus for the new control to take over, and the later focus check would say nothing about
  // the switch.
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list->window(); }))
      << "the list never got the focus";
  // Kept only to compare addresses. The switch replaces the window, so this pointer must not be
  // dereferenced afterwards.
  wxWindow* old = list->window();

  ListBackend const other = GetParam() == ListBackendReport ? ListBackendDataView : ListBackendReport;
  list->setBackend(other);
  pump();
  wxWindow* now = list->window();
  ASSERT_NE(now, old);
  EXPECT_EQ(list->backend(), other);
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(3));
  EXPECT_EQ(list->selectedId(), "id3");
  EXPECT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == now; }));
  // Same place in the sizer and in the tab order.
  auto const& items = panel->GetSizer()->GetChildren();
  // Still three items: the new control took the old one's slot and was not added at the end behind
  // After.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->GetWindow(), now);
  // The sibling order is checked apart from the sizer, because a newly created window goes last
  // among its parent's children whatever its sizer slot.
  EXPECT_EQ(before->GetNextSibling(), now);
  EXPECT_EQ(now->GetNextSibling(), after);
  EXPECT_EQ(accessibleName(now), "Feed");

  list->setShowColumns(true);
  pump();
  EXPECT_EQ(list->selectedId(), "id3");
  // The window is asked for again, since changing the columns may replace the control and leave
  // `now` stale.
  EXPECT_EQ(panel->GetSizer()->GetChildren()[1]->GetWindow(), list->window());
}

TEST_P(ListTest, AppendedRowsAndAChangedRowKeepTheSelection) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(2));
  int selects = 0;
  list->onSelect = [&](std::size_t) { ++selects; };

  // Five rows become eight, so the last one, "c", has index 7, which is selected and changed
  // below.
  source.rows.insert(source.rows.end(), {{"a", "A"}, {"b", "B"}, {"c", "C"}});
  list->appendRows();
  pump();
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(2));
  EXPECT_EQ(list->selectedId(), "id2");
  ASSERT_TRUE(list->selectRow(7));
  EXPECT_EQ(list->selectedId(), "c");

  source.rows[7].second = "C, changed";
  list->refreshRow(7);
  list->refreshRow(source.rowCount());  // past the end: nothing
  pump();
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(7));
  EXPECT_EQ(list->selectedId(), "c");

  // Rows were removed after all: the list reloads and keeps the nearest row.
  source.rows.resize(4);
  list->appendRows();
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(3));
  EXPECT_EQ(list->selectedId(), "id3");
  // The count also covers the selectRow(7) call above: a selection made by the program is not
  // reported through onSelect, just as one made by the list is not.
  EXPECT_EQ(selects, 0);
}

TEST_P(ListTest, ContextMenuKeysOpenTheMenuForTheSelectedRow) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(1));
  std::vector<std::optional<std::size_t>> menus;
  std::vector<int> keys;
  list->onContextMenu = [&](std::optional<std::size_t> row) { menus.push_back(row); };
  // Returning true means that the hook has used the key; X does so and Y does not, which the table
  // below tells apart by whether the event is passed on.
  list->onKey = [&](wxKeyEvent& event) {
    keys.push_back(event.GetKeyCode());
    return event.GetKeyCode() == 'X';
  };
  // The report back end is tested with the context menu event itself, the data view with key
  // events. The event is sent without a row, so row 1 has to come from the selection.
  if (GetParam() == ListBackendReport) {
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, list->window()->GetId());
    menu.SetEventObject(list->window());
    list->window()->GetEventHandler()->ProcessEvent(menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], std::optional<std::size_t>(1));
    return;
  }
  // A key with its modifiers, whether it opens the menu, and whether the event is left skipped for
  // further handling.
  struct Case {
    int key;
    bool shift, control;
    bool menu;
    bool passedOn;
  } const cases[] = {
      {WXK_MENU, false, false, true, false},
      {WXK_WINDOWS_MENU, false, false, true, false},
      {WXK_F10, true, false, true, false},
      {WXK_RETURN, false, true, true, false},
      {'X', false, false, false, false},
      {'Y', false, false, false, true},
  };
  for (auto const& c : cases) {
    auto const menusBefore = menus.size();
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = c.key;
    key.SetShiftDown(c.shift);
    // The event is built by hand, so nothing reads the real keyboard. Both control flags are set
    // because wxWidgets keeps them apart on some platforms.
    key.SetControlDown(c.control);
    key.SetRawControlDown(c.control);
    key.SetEventObject(list->window());
    list->window()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(menus.size() - menusBefore, c.menu ? 1u : 0u) << c.key;
    EXPECT_EQ(key.GetSkipped(), c.passedOn) << c.key;
  }
  // The four menu keys are missing here: they are dealt with before the key hook is asked.
  EXPECT_EQ(keys, (std::vector<int>{'X', 'Y'}));
  EXPECT_EQ(menus.back(), std::optional<std::size_t>(1));
}

TEST(DataViewListTest, TreeViewIsNamedAndLeavesLettersToTheKeyHook) {
  Frame frame;
  RowsSource source(RowsSource::numbered(3));
  VirtualListOptions options;
  options.label = "Notifications";
  VirtualList list(frame.get(), source, options);
  auto* dataView = dynamic_cast<wxDataViewCtrl*>(list.window());
  ASSERT_NE(dataView, nullptr);
  // The wxWidgets window name keeps its default; the label goes to the accessible name, which is
  // what assistive tools read.
  EXPECT_EQ(dataView->GetName(), "dataviewCtrl");
  EXPECT_EQ(accessibleName(dataView), "Notifications");
  // GTK's interactive search would otherwise take typed letters to open its search box.
  EXPECT_FALSE(gtk_tree_view_get_enable_search(GTK_TREE_VIEW(dataView->GtkGetTreeView())));
}

// Counts what the tree view asks of the source and tells the control.
class CountingSource : public RowsSource {
 public:
  using RowsSource::RowsSource;
  // Notes the row before handing on the text. The base method is const, hence the mutable set;
  // being a set, it counts a row once however often it is drawn.
  wxString rowText(std::size_t row) const override {
    read.insert(row);
    return RowsSource::rowText(row);
  }
  mutable std::set<std::size_t> read;
};

// Handler for row-inserted and row-changed, which share this signature. The list is flat, so the
// first index of the path is the row number. The path belongs to the signal's sender and is not
// freed here.
void countRow(GtkTreeModel*, GtkTreePath* path, GtkTreeIter*, gpointer rows) {
  static_cast<std::vector<int>*>(rows)->push_back(gtk_tree_path_get_indices(path)[0]);
}

// Runs when the tree view is given a model, which is how a full reload shows up.
void countReset(GObject*, GParamSpec*, gpointer resets) { ++*static_cast<int*>(resets); }

TEST(DataViewListTest, RowsAreReadWhenShownAndOnlyChangedRowsReachTheControl) {
  Frame frame;
  CountingSource source(RowsSource::numbered(100000));
  VirtualListOptions options;
  options.label = "Feed";
  VirtualList list(frame.get(), source, options);
  frame->SendSizeEvent();
  pump(std::chrono::milliseconds(300));
  EXPECT_GT(source.read.size(), 0u) << "the rows on screen are read";
  EXPECT_LT(source.read.size(), 1000u) << "the rows off screen are not";

  auto* view = dynamic_cast<wxDataViewCtrl*>(list.window());
  ASSERT_NE(view, nullptr);
  GtkTreeView* tree = GTK_TREE_VIEW(view->GtkGetTreeView());
  GtkTreeModel* model = gtk_tree_view_get_model(tree);
  std::vector<int> inserted;
  std::vector<int> changed;
  int resets = 0;
  // Connected after the list is filled and drawn, so that the vectors hold only what the later
  // calls cause.
  g_signal_connect(model, "row-inserted", G_CALLBACK(countRow), &inserted);
  g_signal_connect(model, "row-changed", G_CALLBACK(countRow), &changed);
  g_signal_connect(tree, "notify::model", G_CALLBACK(countReset), &resets);
  ASSERT_TRUE(list.selectRow(99990));

  // Of these 100025 rows only the last 25 are copied, so the new ids run on from id99999 without
  // repeating one.
  auto const page = RowsSource::numbered(100025);
  source.rows.insert(source.rows.end(), page.begin() + 100000, page.end());
  list.appendRows();
  pump();
  std::vector<int> expected(25);
  std::iota(expected.begin(), expected.end(), 100000);
  EXPECT_EQ(inserted, expected);
  EXPECT_EQ(resets, 0) << "an appended page reloads nothing";
  EXPECT_EQ(list.selectedId(), "id99990");

  source.rows[99990].second = "Changed";
  list.refreshRow(99990);
  pump();
  EXPECT_EQ(changed, std::vector<int>{99990});
  EXPECT_EQ(resets, 0);
  wxVariant value;
  // Reads the value through the control's own model for the selected item, which proves that the
  // new text is reachable from there and not just in the source.
  view->GetModel()->GetValue(value, view->GetSelection(), 0);
  EXPECT_EQ(value.GetString(), "Changed");

  // These locals are declared after the list and so are destroyed before it. Handlers left
  // connected would write to dead variables if the list signalled while going away.
  g_signal_handlers_disconnect_by_data(model, &inserted);
  g_signal_handlers_disconnect_by_data(model, &changed);
  g_signal_handlers_disconnect_by_data(tree, &resets);
}

// What a drawing of the tree view showed of the row that should be current.
struct Drawing {
  int cursor = -1;  // the row under GTK's cursor, which a screen reader speaks
  bool wholly = false;  // the expected row is wholly in view
};

// Handed to the draw handler as its data: the row to look for, and one entry for every drawing
// since the handler was connected.
struct DrawingsOf {
  int row = 0;
  std::vector<Drawing> seen;
};

// Records the state of the tree view at one drawing. It is connected to run after the widget's own
// draw handler, so it sees what that drawing used.
gboolean noteDrawing(GtkWidget* widget, cairo_t*, gpointer data) {
  auto* drawings = static_cast<DrawingsOf*>(data);
  GtkTreeView* tree = GTK_TREE_VIEW(widget);
  Drawing drawing;
  GtkTreePath* cursor = nullptr;
  gtk_tree_view_get_cursor(tree, &cursor, nullptr);
  // With no cursor the path stays null and the entry keeps -1, which matches no row. Freeing a
  // null path does nothing.
  if (cursor != nullptr) drawing.cursor = gtk_tree_path_get_indices(cursor)[0];
  gtk_tree_path_free(cursor);
  GtkTreePath* path = gtk_tree_path_new_from_indices(drawings->row, -1);
  GdkRectangle cell{};
  GdkRectangle visible{};
  gtk_tree_view_get_cell_area(tree, path, nullptr, &cell);
  gtk_tree_view_get_visible_rect(tree, &visible);
  gtk_tree_path_free(path);
  // The cell area is relative to the visible part, so the view's top is 0 whatever the scroll
  // position. A row 20 high at y = -10 is cut off at the top and fails. Zero height means the row
  // has no area yet.
  drawing.wholly = cell.height > 0 && cell.y >= 0 && cell.y + cell.height <= visible.height;
  drawings->seen.push_back(drawing);
  return FALSE;
}

// Runs the loop as the program does, GLib dispatching by priority (GTK draws
// before the toolkit's idle work), until nothing happened for three frames:
// drawings follow GTK's frame clock, which runs in real time.
void runUntilQuiet() {
  // An upper bound, so that something which keeps the loop busy, such as an endless animation,
  // cannot hang the test.
  auto const limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last < std::chrono::milliseconds(50) &&
         std::chrono::steady_clock::now() < limit) {
    bool any = false;
    while (g_main_context_iteration(nullptr, FALSE)) any = true;
    // Any dispatched event starts the 50 ms of quiet again.
    if (any) last = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Every drawing shows the selected row wholly in view with the cursor on it
// from the first on: a cursor placed after a drawing has the tree view draw
// again, glide there from the top, and a screen reader hear the row late.
TEST(DataViewListTest, EveryDrawingShowsTheSelectedRowUnderTheCursor) {
  struct Case {
    char const* name;
    int row;
    bool madeShown;  // else the list's first drawing is watched
  } const cases[] = {
      // Its first row at the top, not scrolled half out of view.
      {"a new list in a shown window", 0, false},
      {"a list refreshed with a row far down selected", 1500, true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    RowsSource source(RowsSource::numbered(2000));
    VirtualListOptions options;
    options.label = "Feed";
    DrawingsOf drawings{c.row, {}};
    // Lets the frame finish showing first, so the list is created in a window already on screen.
    runUntilQuiet();
    auto list = std::make_unique<VirtualList>(frame.get(), source, options);
    auto* view = dynamic_cast<wxDataViewCtrl*>(list->window());
    ASSERT_NE(view, nullptr);
    // Must be connected before the loop runs again, or the first drawing, the one in question,
    // would be missed.
    if (!c.madeShown) g_signal_connect_after(view->GtkGetTreeView(), "draw", G_CALLBACK(noteDrawing), &drawings);
    frame->SendSizeEvent();
    runUntilQuiet();
    if (c.madeShown) {
      ASSERT_TRUE(list->selectRow(static_cast<std::size_t>(c.row)));
      runUntilQuiet();
      // Only now are drawings recorded: the scroll down to row 1500 is over, and what follows
      // belongs to the refresh.
      g_signal_connect_after(view->GtkGetTreeView(), "draw", G_CALLBACK(noteDrawing), &drawings);
      list->refresh(true);
      runUntilQuiet();
    }
    g_signal_handlers_disconnect_by_data(view->GtkGetTreeView(), &drawings);
    // Without any drawing the loop below would check nothing and pass.
    ASSERT_FALSE(drawings.seen.empty());
    for (std::size_t i = 0; i < drawings.seen.size(); ++i) {
      EXPECT_EQ(drawings.seen[i].cursor, c.row) << "drawing " << i;
      EXPECT_TRUE(drawings.seen[i].wholly) << "drawing " << i;
    }
    EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(c.row));
  }
}

// A list on screen places its cursor when the handler that selected
// returns; by then the list or its control may be gone.
TEST(DataViewListTest, ACursorStillToBePlacedOutlivesNothing) {
  struct Case {
    char const* name;
    bool controlFirst;  // the control goes with its parent, the list later
  } const cases[] = {{"the list destroyed", false}, {"the control destroyed with its parent", true}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Frame frame;
    auto* parent = new wxPanel(frame.get());
    parent->SetSizer(new wxBoxSizer(wxVERTICAL));
    RowsSource source(RowsSource::numbered(50));
    auto list = std::make_unique<VirtualList>(parent, source, VirtualListOptions{});
    parent->GetSizer()->Add(list->window(), 1, wxEXPAND);
    frame->SendSizeEvent();
    runUntilQuiet();
    // The loop does not run between this and the destruction below, so work put off by the
    // selection is still waiting.
    ASSERT_TRUE(list->selectRow(30));
    if (c.controlFirst) {
      // Deletes the control along with the panel, while the list object lives on to the end of
      // this round and must cope with having lost its window.
      parent->Destroy();
    } else {
      list.reset();
    }
    // Gives anything still queued its chance to run. There is no expectation to check: the case
    // passes if nothing touches a destroyed object.
    runUntilQuiet();
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ListTest, ::testing::Values(ListBackendDataView, ListBackendReport),
                         [](auto const& info) {
                           return std::string(info.param == ListBackendReport ? "Report" : "DataView");
                         });

}  // namespace
}  // namespace kit
