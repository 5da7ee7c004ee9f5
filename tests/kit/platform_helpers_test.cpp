/*
 * Checks the platform helpers and the list's pictures by comparing what the widgets report with
 * what was asked of them. The contrast test switches a desktop setting and builds a view on each
 * side of the switch. The picture test goes below wxWidgets to the GTK tree view, since the cell
 * layout that a screen reader meets shows only there.
 */
#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "tests/kit/gui_app.h"
#include "tests/kit/list_fixture.h"

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;

class DescribedView : public ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  void initUi() override { addDescription({"Shown under the control", nullptr, {"help", "main", 0}}); }
};

// Syncing before the settings object is released makes sure the write is through when the caller
// goes on to read it.
void setHighContrast(bool on) {
  GSettings* settings = g_settings_new("org.gnome.desktop.a11y.interface");
  g_settings_set_boolean(settings, "high-contrast", on);
  g_settings_sync();
  g_object_unref(settings);
}

// The test runs with GSettings' memory back end, so nothing leaks out.
TEST(PlatformHelpersTest, HighContrastKeepsDescriptionsAtFullColour) {
  Frame frame;
  // The first view must be built with high contrast off, or the dimmed colour has nothing to
  // differ from.
  ASSERT_FALSE(highContrast());
  auto* dimmed = new DescribedView(frame.get());
  dimmed->build();
  wxColour const normal = wxStaticText(frame.get(), wxID_ANY, "x").GetForegroundColour();
  EXPECT_NE(dimmed->texts.at("help")->GetForegroundColour(), normal);

  setHighContrast(true);
  EXPECT_TRUE(highContrast());
  // A second view is built, because the check is about the colour a description gets when it is
  // created under the setting.
  auto* full = new DescribedView(frame.get());
  full->build();
  EXPECT_EQ(full->texts.at("help")->GetForegroundColour(), normal);
  // The setting outlives this test within the process, so it is put back for the tests that
  // follow.
  setHighContrast(false);
}

TEST(PlatformHelpersTest, GrowToFitNeverShrinks) {
  Frame frame;
  auto* button = new wxButton(frame.get(), wxID_ANY, "A button");
  frame->SetSize(wxSize(900, 700));
  growToFit(button);
  EXPECT_EQ(frame->GetSize(), wxSize(900, 700));

  // Far too small for the button, so the frame has to grow to at least its best size in both
  // directions.
  frame->SetSize(wxSize(20, 20));
  growToFit(button);
  wxSize const best = frame->GetBestSize();
  EXPECT_GE(frame->GetSize().x, std::max(20, best.x));
  EXPECT_GE(frame->GetSize().y, std::max(20, best.y));
}

TEST(PlatformHelpersTest, ValueNotificationsAndResources) {
  Frame frame;
  auto* text = new wxTextCtrl(frame.get(), wxID_ANY, "same");
  notifyValueChanged(text);
  notifyValueChanged(nullptr);
  EXPECT_EQ(text->GetValue(), "same");
  setAccessibleValue(text, "Search", [] { return wxString("ignored"); });
  EXPECT_EQ(accessibleName(text), "Search");
  EXPECT_TRUE(wxString::FromUTF8(resourcesDir()).EndsWith("/Resources"));
}

class Pictures : public ListImages {
 public:
  // Holds a single picture, so 0 is the only valid index.
  Pictures(int side, double factor) : list(side, side, false, 1), factor(factor) {
    list.Add(wxBitmap(wxImage(side, side)));
  }
  wxImageList* imageList() override { return &list; }
  double scale() const override { return factor; }
  wxImageList list;
  double factor;
};

class PictureRows : public kit::testing::RowsSource {
 public:
  PictureRows(Pictures& p) : RowsSource(numbered(4)), pictures(p) {}
  ListImages* images() const override { return &pictures; }
  // Covers the three cases: row 0 has a picture, row 1 says it has none with -1, and later rows
  // name index 5, past the one picture there is.
  int rowImage(std::size_t row) const override { return row == 0 ? 0 : row == 1 ? -1 : 5; }
  Pictures& pictures;
};

// A row with a picture is one text cell: a screen reader reads the spoken
// line as the row, with no second column and no "image" after it.
TEST(ListImagesTest, RowsAreOneTextCellWithTheirPictureAtDisplaySize) {
  Frame frame;
  Pictures pictures(64, 2.0);  // 64 px bitmaps meant for a 32 px display
  PictureRows source(pictures);
  VirtualList list(frame.get(), source, {});
  frame->SendSizeEvent();
  pump();
  auto* view = dynamic_cast<wxDataViewCtrl*>(list.window());
  ASSERT_NE(view, nullptr);
  GtkTreeView* tree = GTK_TREE_VIEW(view->GtkGetTreeView());
  ASSERT_EQ(gtk_tree_view_get_n_columns(tree), 1);
  GtkTreeViewColumn* column = gtk_tree_view_get_column(tree, 0);
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(column));
  ASSERT_EQ(g_list_length(cells), 1u);
  EXPECT_TRUE(GTK_IS_CELL_RENDERER_TEXT(cells->data));
  g_list_free(cells);

  auto* model = view->GetModel();
  auto valueAt = [&](unsigned row) {
    wxVariant value;
    // A null id means no item, so the model counts from one: row 0 is item 1.
    model->GetValue(value, wxDataViewItem(wxUIntToPtr(row + 1)), 0);
    wxDataViewIconText iconText;
    iconText << value;
    EXPECT_EQ(iconText.GetText(), source.rowText(row));
    return iconText.GetBitmapBundle();
  };
  EXPECT_TRUE(valueAt(0).IsOk());
  EXPECT_FALSE(valueAt(1).IsOk()) << "index -1";
  EXPECT_FALSE(valueAt(2).IsOk()) << "index past the image count";

  // The picture takes its display size, not its pixel size.
  GdkRectangle area{};
  GtkTreePath* path = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_view_get_cell_area(tree, path, column, &area);
  gtk_tree_path_free(path);
  // 64 pixels at scale 2.0 make 32 on the display. A row of 64 or more would mean the scale was
  // ignored.
  EXPECT_GE(area.height, 32);
  EXPECT_LT(area.height, 64);

  // New pictures repaint the list; it keeps working after the signal.
  pictures.changed.emit();
  pump();
  EXPECT_EQ(list.selectedId(), "id0");
}

}  // namespace
}  // namespace kit
