#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dataview.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <gtk/gtk.h>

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

class ListTest : public ::testing::TestWithParam<ListBackend> {
 protected:
  ListTest() {
    panel = new wxPanel(frame.get());
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    before = new wxButton(panel, wxID_ANY, "Before");
    sizer->Add(before, 0, wxALL, 4);
    panel->SetSizer(sizer);
  }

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

  Frame frame;
  wxPanel* panel = nullptr;
  wxButton* before = nullptr;
  wxButton* after = nullptr;
  RowsSource source{RowsSource::numbered(5)};
};

TEST_P(ListTest, NewListSelectsTheFirstRow) {
  auto list = make(GetParam());
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(0));
  EXPECT_EQ(list->selectedId(), "id0");
  EXPECT_EQ(list->backend(), GetParam() == ListBackendReport ? ListBackendReport : ListBackendDataView);

  source.rows.clear();
  auto empty = make(GetParam(), "Empty");
  EXPECT_EQ(empty->selectedRow(), std::nullopt);
  EXPECT_EQ(empty->selectedId(), "");
}

TEST_P(ListTest, RefreshKeepsTheSelectedItemById) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectById("id2"));
  int selects = 0;
  list->onSelect = [&](std::size_t) { ++selects; };

  // The item moved: two rows were prepended.
  source.rows.insert(source.rows.begin(), {{"new1", "New 1"}, {"new2", "New 2"}});
  list->refresh(true);
  EXPECT_EQ(list->selectedRow(), std::optional<std::size_t>(4));
  EXPECT_EQ(list->selectedId(), "id2");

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
    list->refresh(true);
    EXPECT_EQ(list->selectedRow(), c.row);
    EXPECT_EQ(list->selectedId(), c.id);
  }
  EXPECT_EQ(selects, 0) << "selections made by the list itself are not reported";
}

TEST_P(ListTest, RefreshWithoutKeepRemembersWhatTheControlShows) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(3));
  source.rows[3] = {"other", "Other"};
  list->refresh(false);
  auto const row = list->selectedRow();
  EXPECT_EQ(list->selectedId(), row ? source.rowId(*row) : std::string());
}

TEST_P(ListTest, SelectingBeyondTheEndChangesNothing) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(2));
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
  ASSERT_TRUE(pumpUntil([&] { return wxWindow::FindFocus() == list->window(); }))
      << "the list never got the focus";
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
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[1]->GetWindow(), now);
  EXPECT_EQ(before->GetNextSibling(), now);
  EXPECT_EQ(now->GetNextSibling(), after);
  EXPECT_EQ(accessibleName(now), "Feed");

  list->setShowColumns(true);
  pump();
  EXPECT_EQ(list->selectedId(), "id3");
  EXPECT_EQ(panel->GetSizer()->GetChildren()[1]->GetWindow(), list->window());
}

TEST_P(ListTest, ContextMenuKeysOpenTheMenuForTheSelectedRow) {
  auto list = make(GetParam());
  ASSERT_TRUE(list->selectRow(1));
  std::vector<std::optional<std::size_t>> menus;
  std::vector<int> keys;
  list->onContextMenu = [&](std::optional<std::size_t> row) { menus.push_back(row); };
  list->onKey = [&](wxKeyEvent& event) {
    keys.push_back(event.GetKeyCode());
    return event.GetKeyCode() == 'X';
  };
  if (GetParam() == ListBackendReport) {
    wxContextMenuEvent menu(wxEVT_CONTEXT_MENU, list->window()->GetId());
    menu.SetEventObject(list->window());
    list->window()->GetEventHandler()->ProcessEvent(menu);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_EQ(menus[0], std::optional<std::size_t>(1));
    return;
  }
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
    key.SetControlDown(c.control);
    key.SetRawControlDown(c.control);
    key.SetEventObject(list->window());
    list->window()->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(menus.size() - menusBefore, c.menu ? 1u : 0u) << c.key;
    EXPECT_EQ(key.GetSkipped(), c.passedOn) << c.key;
  }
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
  EXPECT_EQ(dataView->GetName(), "dataviewCtrl");
  EXPECT_EQ(accessibleName(dataView), "Notifications");
  EXPECT_FALSE(gtk_tree_view_get_enable_search(GTK_TREE_VIEW(dataView->GtkGetTreeView())));
}

INSTANTIATE_TEST_SUITE_P(Backends, ListTest, ::testing::Values(ListBackendDataView, ListBackendReport),
                         [](auto const& info) {
                           return std::string(info.param == ListBackendReport ? "Report" : "DataView");
                         });

}  // namespace
}  // namespace kit
