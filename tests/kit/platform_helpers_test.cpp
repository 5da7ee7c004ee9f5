#include <gtest/gtest.h>
#include <wx/dataview.h>

#include <gio/gio.h>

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

void setHighContrast(bool on) {
  GSettings* settings = g_settings_new("org.gnome.desktop.a11y.interface");
  g_settings_set_boolean(settings, "high-contrast", on);
  g_settings_sync();
  g_object_unref(settings);
}

// The test runs with GSettings' memory back end, so nothing leaks out.
TEST(PlatformHelpersTest, HighContrastKeepsDescriptionsAtFullColour) {
  Frame frame;
  ASSERT_FALSE(highContrast());
  auto* dimmed = new DescribedView(frame.get());
  dimmed->build();
  wxColour const normal = wxStaticText(frame.get(), wxID_ANY, "x").GetForegroundColour();
  EXPECT_NE(dimmed->texts.at("help")->GetForegroundColour(), normal);

  setHighContrast(true);
  EXPECT_TRUE(highContrast());
  auto* full = new DescribedView(frame.get());
  full->build();
  EXPECT_EQ(full->texts.at("help")->GetForegroundColour(), normal);
  setHighContrast(false);
}

TEST(PlatformHelpersTest, GrowToFitNeverShrinks) {
  Frame frame;
  auto* button = new wxButton(frame.get(), wxID_ANY, "A button");
  frame->SetSize(wxSize(900, 700));
  growToFit(button);
  EXPECT_EQ(frame->GetSize(), wxSize(900, 700));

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
  int rowImage(std::size_t row) const override { return row == 0 ? 0 : row == 1 ? -1 : 5; }
  Pictures& pictures;
};

TEST(ListImagesTest, RowsShowUnscaledIconsOnlyForValidIndexes) {
  Frame frame;
  Pictures pictures(64, 2.0);  // 64 px bitmaps meant for a 32 px display
  PictureRows source(pictures);
  VirtualList list(frame.get(), source, {});
  auto* view = dynamic_cast<wxDataViewCtrl*>(list.window());
  ASSERT_NE(view, nullptr);
  auto* model = view->GetModel();
  // The spoken line is a plain text cell a screen reader reads; the picture has a column of its own.
  auto iconAt = [&](unsigned row) {
    wxVariant text;
    model->GetValue(text, wxDataViewItem(wxUIntToPtr(row + 1)), 0);
    EXPECT_EQ(text.GetString(), source.rowText(row));
    wxVariant picture;
    model->GetValue(picture, wxDataViewItem(wxUIntToPtr(row + 1)), 1);
    wxBitmapBundle bundle;
    bundle << picture;
    return bundle;
  };
  auto const icon = iconAt(0);
  ASSERT_TRUE(icon.IsOk());
  EXPECT_EQ(icon.GetDefaultSize(), wxSize(32, 32));
  EXPECT_FALSE(iconAt(1).IsOk());
  EXPECT_FALSE(iconAt(2).IsOk());

  // New pictures repaint the list; it keeps working after the signal.
  pictures.changed.emit();
  pump();
  EXPECT_EQ(list.selectedId(), "id0");
}

}  // namespace
}  // namespace kit
