/*
 * Builds real panels in a frame and checks what ViewPanel's add methods leave behind: controls
 * filed by name, handlers wired, sizers and group boxes nested, accessible names set. Each test
 * passes makeView a function that fills the view, then looks the controls up by name and inspects
 * them or sends them events made by hand. Those events are handled before ProcessEvent returns, so
 * results can be checked at once.
 */
#include <gtest/gtest.h>
#include <wx/renderer.h>
#include <wx/statbox.h>

#include "kit/platform_helpers.h"
#include "kit/view_panel.h"
#include "tests/kit/gui_app.h"
#include "tests/kit/list_fixture.h"

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;

class TestView : public ViewPanel {
 public:
  using ViewPanel::ViewPanel;
  // Has to be set before build(), which leads to initUi; a view built without it stays empty.
  std::function<void(TestView&)> build_;
  void initUi() override {
    if (build_) build_(*this);
  }
};

class PanelTest : public ::testing::Test {
 protected:
  TestView* makeView(std::function<void(TestView&)> fill) {
    // The frame, as parent, destroys the view, so tests hold a bare pointer and never delete it.
    auto* view = new TestView(frame.get());
    view->build_ = std::move(fill);
    view->build();
    // Sizes are real only after a layout, and the indent checks measure them.
    frame->Layout();
    pump();
    return view;
  }
  Frame frame;
};

TEST_F(PanelTest, ControlsAreFiledByNameAndWired) {
  int clicks = 0;
  int choice = -1;
  bool entered = false;
  testing::RowsSource source(testing::RowsSource::numbered(3));
  auto* view = makeView([&](TestView& v) {
    v.addButton({wxString::FromUTF8("Archive bubble\u2026"), [&] { ++clicks; }, false, true, {}});
    v.addButton({"Archive", {}, false, true, {"archive", "main", 0}});
    v.addText({"First", {"status", "main", 0}});
    v.addText({"Second", {"status", "main", 0}});
    v.addTextbox({"Query", "", false, false, false, {}, {}});
    v.addTextbox({"Message", "", false, false, false, [&] { entered = true; }, {}});
    v.addChoice({"Output", {}, 0, {}, {}});
    v.addChoice({"Speed", {"Slow", "Fast"}, 5, [&](int i) { choice = i; }, {}});
    v.addList({"Feed", &source, {}, false, ListBackendDefault, {}});
    v.addCheckbox({"Don't show again", true, {}, {}});
    v.addSlider({"Volume", 30, 0, 100, {}, {}});
  });
  // The name comes from the label unless one is given: the first button is filed under
  // "archive_bubble", the second under its own "archive".
  ASSERT_EQ(view->buttons.count("archive_bubble"), 1u);
  ASSERT_EQ(view->buttons.count("archive"), 1u);
  // Two texts share this name, and the map holds the later one.
  EXPECT_EQ(view->texts.at("status")->GetLabel(), "Second");
  EXPECT_NE(wxWindow::FindWindowByLabel("First", view), nullptr) << "both texts stay on screen";
  EXPECT_EQ(view->labels.at("query")->GetLabel(), "Query");
  EXPECT_EQ(view->labels.at("feed")->GetLabel(), "Feed");
  EXPECT_TRUE(view->checkboxes.at("dont_show_again")->GetValue());
  EXPECT_EQ(view->sliders.at("volume")->GetValue(), 30);
  // With no items there is no index 0 to fall back on.
  EXPECT_EQ(view->choices.at("output")->GetSelection(), wxNOT_FOUND);
  EXPECT_EQ(view->choices.at("speed")->GetSelection(), 0) << "an index past the items keeps the first";
  // Without this flag wxWidgets sends no wxEVT_TEXT_ENTER, so a box needs it once it is given an
  // Enter handler.
  EXPECT_FALSE(view->textboxes.at("query")->HasFlag(wxTE_PROCESS_ENTER));
  EXPECT_TRUE(view->textboxes.at("message")->HasFlag(wxTE_PROCESS_ENTER));
  EXPECT_EQ(accessibleName(view->lists.at("feed")->window()), "Feed");
  // Labelled controls carry their label as their accessible name.
  EXPECT_EQ(accessibleName(view->textboxes.at("query")), "Query");
  EXPECT_EQ(accessibleName(view->choices.at("speed")), "Speed");
  EXPECT_EQ(accessibleName(view->sliders.at("volume")), "Volume");

  wxCommandEvent click(wxEVT_BUTTON, view->buttons.at("archive_bubble")->GetId());
  click.SetEventObject(view->buttons.at("archive_bubble"));
  view->buttons.at("archive_bubble")->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(clicks, 1);

  wxCommandEvent enter(wxEVT_TEXT_ENTER, view->textboxes.at("message")->GetId());
  view->textboxes.at("message")->GetEventHandler()->ProcessEvent(enter);
  EXPECT_TRUE(entered);

  wxCommandEvent picked(wxEVT_CHOICE, view->choices.at("speed")->GetId());
  // Only the event carries the new index; the control itself still stands at 0, so a 1 shows that
  // the handler reads the event.
  picked.SetInt(1);
  view->choices.at("speed")->GetEventHandler()->ProcessEvent(picked);
  EXPECT_EQ(choice, 1);
}

// The key is sent to the text box, not the view: wxEVT_CHAR_HOOK climbs through the parents, so
// the view's hook must catch a key pressed in a child.
TEST_F(PanelTest, EscapeHookTakesOnlyEscapeWithoutModifiers) {
  int escapes = 0;
  auto* view = makeView([](TestView& v) { v.addTextbox({"Query", "", false, false, false, {}, {}}); });
  view->onEscape([&] { ++escapes; });
  struct Case {
    int key;
    bool shift, control, alt, meta;
    bool runs;
  } const cases[] = {
      {WXK_ESCAPE, false, false, false, false, true},
      {WXK_ESCAPE, true, false, false, false, false},
      {WXK_ESCAPE, false, true, false, false, false},
      {WXK_ESCAPE, false, false, true, false, false},
      {WXK_ESCAPE, false, false, false, true, false},
      {'A', false, false, false, false, false},
  };
  for (auto const& c : cases) {
    int const before = escapes;
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = c.key;
    key.SetShiftDown(c.shift);
    key.SetControlDown(c.control);
    key.SetAltDown(c.alt);
    key.SetMetaDown(c.meta);
    key.SetEventObject(view->textboxes.at("query"));
    bool const processed = view->textboxes.at("query")->GetEventHandler()->ProcessEvent(key);
    EXPECT_EQ(escapes - before, c.runs ? 1 : 0) << c.key << c.shift << c.control << c.alt << c.meta;
    // A consumed key is not skipped; a passed-on key is.
    EXPECT_EQ(processed && !key.GetSkipped(), c.runs);
  }
}

TEST_F(PanelTest, InitialFocusIsTheFirstUsableDirectChild) {
  auto* view = makeView([](TestView& v) {
    v.addButton({"Hidden", {}, false, true, {}});
    v.addButton({"Disabled", {}, false, true, {}});
    v.addButton({"Untabbable", {}, false, false, {}});
    v.addButton({"Usable", {}, false, true, {}});
  });
  // Changed after the build, so initialFocus must go by the state at the time of the call.
  view->buttons.at("hidden")->Hide();
  view->buttons.at("disabled")->Disable();
  EXPECT_EQ(view->initialFocus(), view->buttons.at("usable"));

  // A text can't take the focus, so the view itself is returned and not null.
  auto* empty = makeView([](TestView& v) { v.addText({"Only text", {}}); });
  EXPECT_EQ(empty->initialFocus(), empty);
}

// Sizers are found by name: "row" is opened on first use, and a group is named after its label, so
// Inner can ask for "outer" and the check box for "inner".
TEST_F(PanelTest, SizersRowsAndGroups) {
  auto* view = makeView([](TestView& v) {
    v.addButton({"One", {}, false, true, {"", "row", 0}});
    v.addButton({"Two", {}, false, true, {"", "row", 0}});
    v.addGroup({"Outer", "", "main"});
    v.addGroup({"Inner", "", "outer"});
    v.addCheckbox({"Nested", false, {}, {"", "inner", 0}});
    v.addText({"Top", {"", "main", 0}});
  });
  // A new name opens a row at the bottom of the root; both buttons share it.
  wxSizer* row = view->buttons.at("one")->GetContainingSizer();
  EXPECT_EQ(row, view->buttons.at("two")->GetContainingSizer());
  ASSERT_NE(dynamic_cast<wxBoxSizer*>(row), nullptr);
  EXPECT_EQ(dynamic_cast<wxBoxSizer*>(row)->GetOrientation(), wxHORIZONTAL);
  // The row fills the width of the root, while the buttons in it keep their own height and are
  // centred.
  EXPECT_EQ(view->layout.root()->GetItem(row)->GetFlag() & wxEXPAND, wxEXPAND);
  auto const flags = row->GetItem(view->buttons.at("one"))->GetFlag();
  EXPECT_EQ(flags & wxALIGN_CENTER_VERTICAL, wxALIGN_CENTER_VERTICAL);
  EXPECT_EQ(flags & wxEXPAND, 0);
  // Nested groups: the inner box lives on the outer box, the check box on the inner.
  auto* inner = dynamic_cast<wxStaticBox*>(view->checkboxes.at("nested")->GetParent());
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetLabel(), "Inner");
  auto* outer = dynamic_cast<wxStaticBox*>(inner->GetParent());
  ASSERT_NE(outer, nullptr);
  EXPECT_EQ(outer->GetLabel(), "Outer");
  // A name with no group box behind it gives the view as parent.
  EXPECT_EQ(view->layout.parent("nothing"), view);
}

TEST_F(PanelTest, DescriptionsLineUpWithTheirControl) {
  auto* view = makeView([](TestView& v) {
    auto* box = v.addCheckbox({"Sounds", false, {}, {}});
    v.addDescription({"Plays a sound & more", box, {"sounds_help", "main", 0}});
    v.addDescription({"Plain note", nullptr, {}});
  });
  auto indentOf = [](wxStaticText* text) {
    wxSizer* row = text->GetContainingSizer();
    // Item 0 of the row is the space before the text, so its width is the indent.
    return row->GetItem(static_cast<size_t>(0))->GetSize().x;
  };
  auto* box = view->checkboxes.at("sounds");
  // Asked of the renderer because the box's width depends on the theme; at 20 pixels the indent
  // would be 26.
  int const boxWidth = wxRendererNative::Get().GetCheckBoxSize(box).x;
  EXPECT_EQ(indentOf(view->texts.at("sounds_help")), boxWidth + 6);
  EXPECT_EQ(indentOf(view->texts.at("plain_note")), 4);
  // GetLabelText strips the & that marks a mnemonic, so this one comes back only if it was escaped
  // on the way in. The tooltip must hold the plain text.
  EXPECT_EQ(view->texts.at("sounds_help")->GetLabelText(), "Plays a sound & more");
  EXPECT_EQ(box->GetToolTipText(), "Plays a sound & more");
}

}  // namespace
}  // namespace kit
