/*
 * Drives a StackPage in a real frame and checks what its ViewStack does on reset, push and pop:
 * which view is shown, where the focus goes, when a popped view is deleted and what the header
 * reads. Escape is sent as a handmade key event to a button, and climbs from there to the view's
 * own hook and then to the stack. Focus changes are waited for with pumpUntil because they may
 * take further events.
 */
#include <gtest/gtest.h>
#include <wx/weakref.h>

#include "kit/screen.h"
#include "kit/view_panel.h"
#include "kit/view_stack.h"
#include "tests/kit/gui_app.h"

namespace kit {
namespace {

using kit::testing::Frame;
using kit::testing::pump;
using kit::testing::pumpUntil;

// Has three buttons, filed as "one", "two" and "three", so a test can tell a remembered control
// from the initial focus, which is "one".
class ButtonsView : public ViewPanel {
 public:
  ButtonsView(wxWindow* parent, wxString viewTitle) : ViewPanel(parent) { setTitle(viewTitle); }
  void initUi() override {
    for (char const* label : {"One", "Two", "Three"}) addButton({label, {}, false, true, {}});
  }
};

class StackTest : public ::testing::Test {
 protected:
  StackTest() {
    page = new StackPage(frame.get());
    frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    frame->GetSizer()->Add(page, 1, wxEXPAND);
  }
  // Only builds the view as a child of the stack; the test still has to reset or push it.
  ButtonsView* open(wxString title) {
    auto* view = new ButtonsView(page->stack, title);
    view->build();
    return view;
  }
  void pressEscape(wxWindow* target, bool shift = false, bool control = false) {
    wxKeyEvent key(wxEVT_CHAR_HOOK);
    key.m_keyCode = WXK_ESCAPE;
    key.SetShiftDown(shift);
    key.SetControlDown(control);
    key.SetEventObject(target);
    target->GetEventHandler()->ProcessEvent(key);
  }
  wxWindow* focused() { return wxWindow::FindFocus(); }

  Frame frame;
  StackPage* page = nullptr;
};

TEST_F(StackTest, PopGivesTheFocusBackToTheRememberedControl) {
  auto* root = open("Home");
  page->stack->reset(root);
  frame->Layout();
  pump();
  wxButton* third = root->buttons.at("three");
  third->SetFocus();
  // Must hold before the push, or there would be no focus on third to remember.
  ASSERT_TRUE(pumpUntil([&] { return focused() == third; }));

  auto* child = open("Profile");
  page->stack->push(child);
  EXPECT_TRUE(pumpUntil([&] { return focused() == child->buttons.at("one"); })) << "initial focus";
  EXPECT_FALSE(root->IsShown());

  // Clears itself when the window is destroyed, so the deletion can be watched without touching a
  // dead pointer.
  wxWeakRef<wxWindow> popped(child);
  // Escape pressed on one of the view's own buttons pops it too, so a popped view has to outlive
  // the event being handled.
  EXPECT_TRUE(child->goBack());
  EXPECT_NE(popped.get(), nullptr) << "deleted only after the current event";
  EXPECT_TRUE(pumpUntil([&] { return focused() == third; }));
  pump();
  EXPECT_EQ(popped.get(), nullptr);

  // The remembered control is hidden meanwhile: the view's initial focus.
  auto* second = open("Second");
  page->stack->push(second);
  pump();
  third->Hide();
  EXPECT_TRUE(page->stack->pop());
  EXPECT_TRUE(pumpUntil([&] { return focused() == root->buttons.at("one"); }));

  EXPECT_FALSE(page->stack->pop()) << "the root is never popped";
  EXPECT_FALSE(root->goBack());
}

TEST_F(StackTest, EscapePopsOnlyWithoutModifiersAndNeverTheRoot) {
  auto* root = open("Home");
  page->stack->reset(root);
  auto* child = open("Detail");
  page->stack->push(child);
  pump();
  // Starting from two views, Shift or Control leaves both, a plain Escape pops to one, and the
  // next finds only the root and leaves it.
  struct Case {
    bool shift, control;
    std::size_t views;
  } const cases[] = {{true, false, 2}, {false, true, 2}, {false, false, 1}, {false, false, 1}};
  for (auto const& c : cases) {
    // The current view is asked for on each pass, since the third press pops child and its buttons
    // with it.
    pressEscape(page->stack->current()->buttons.at("two"), c.shift, c.control);
    EXPECT_EQ(page->stack->views().size(), c.views);
  }

  // A view's own Escape hook sees the key first.
  int own = 0;
  auto* hooked = open("Hooked");
  hooked->onEscape([&] { ++own; });
  page->stack->push(hooked);
  pressEscape(hooked->buttons.at("one"));
  EXPECT_EQ(own, 1);
  EXPECT_EQ(page->stack->current(), hooked);
}

TEST_F(StackTest, HeaderShowsTheBreadcrumbFromTwoViewsOn) {
  auto* root = open("Home");
  page->stack->reset(root);
  EXPECT_TRUE(page->built());
  EXPECT_FALSE(page->header->IsShown());
  auto* untitled = open("");
  page->stack->push(untitled);
  auto* profile = open("Profile");
  page->stack->push(profile);
  wxString const sep = wxString::FromUTF8("  \u203A  ");
  EXPECT_TRUE(page->header->IsShown());
  EXPECT_EQ(page->title->GetLabelText(), "Home" + sep + "Profile");
  // Retitling a view in the middle of the stack must change the header at once, without a push or
  // pop.
  untitled->setTitle("Bubble");
  EXPECT_EQ(page->title->GetLabelText(), "Home" + sep + "Bubble" + sep + "Profile");
  page->stack->pop();
  page->stack->pop();
  EXPECT_FALSE(page->header->IsShown());
  EXPECT_EQ(page->back->GetLabel(), wxString::FromUTF8("\u2190 Back"));
  EXPECT_FALSE(page->back->CanAcceptFocusFromKeyboard());
}

TEST_F(StackTest, StackOfFindsTheNearestStack) {
  auto* root = open("Home");
  page->stack->reset(root);
  EXPECT_EQ(ViewStack::of(root->buttons.at("two")), page->stack);
  // The frame holds the stack but is not inside one: the search goes up through the parents, not
  // down.
  EXPECT_EQ(ViewStack::of(frame.get()), nullptr);
}

// The tabs hand the focus on by this: a tab left with the focus inside
// gives it to the tab brought forward; a control beside it is not inside.
TEST_F(StackTest, FocusInsideIsTheFocusedControlAndEachOfItsParentsOnly) {
  auto* root = open("Home");
  page->stack->reset(root);
  frame->Layout();
  pump();
  wxButton* two = root->buttons.at("two");
  two->SetFocus();
  ASSERT_TRUE(pumpUntil([&] { return focused() == two; }));
  EXPECT_TRUE(focusInside(two));
  EXPECT_TRUE(focusInside(root));
  EXPECT_TRUE(focusInside(page));
  EXPECT_TRUE(focusInside(frame.get()));
  EXPECT_FALSE(focusInside(root->buttons.at("one"))) << "a sibling of the focused control";
  EXPECT_FALSE(focusInside(page->back)) << "a sibling of the view's parent";
  // A null window is a valid argument and holds no focus, even while a control is focused.
  EXPECT_FALSE(focusInside(nullptr));
}

}  // namespace
}  // namespace kit
